#pragma once

// The encode and decode chains of a call, as gst-launch descriptions: the
// backend builds its bins from them, and the benchmark's bare pipelines use
// the very same elements and settings.
namespace gst_webrtc::chains {

// Raw video (any size) to VP8 RTP. Real-time encoding, no look-ahead: a frame
// leaves as soon as it is coded. The sender's queue drops old frames when the
// encoder falls behind rather than adding delay.
inline constexpr const char *videoEncode
    = "videoconvert ! queue max-size-buffers=2 max-size-bytes=0 max-size-time=0 leaky=downstream"
      " ! vp8enc deadline=1 cpu-used=8 lag-in-frames=0 end-usage=cbr target-bitrate=1000000"
      " keyframe-max-dist=60 threads=2 ! rtpvp8pay pt=96 picture-id-mode=15-bit mtu=1200";
// 48 kHz audio to Opus RTP.
inline constexpr const char *audioEncode = "audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111 mtu=1200";

// What the encoders give, written into the offer before any frame flows.
inline constexpr const char *videoRtpCaps
    = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
inline constexpr const char *audioRtpCaps
    = "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2";

// VP8 RTP to raw I420; a lost key frame is asked for again.
inline constexpr const char *videoDecode
    = "queue ! rtpvp8depay wait-for-keyframe=true request-keyframe=true ! vp8dec ! videoconvert"
      " ! capsfilter caps=video/x-raw,format=I420";
// Opus RTP to 48 kHz mono, the rate the echo canceller runs at.
inline constexpr const char *audioDecode
    = "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample"
      " ! capsfilter caps=audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

} // namespace gst_webrtc::chains
