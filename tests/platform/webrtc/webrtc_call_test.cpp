// Two peers of the GStreamer backend in a real call over loopback: codecs,
// DTLS-SRTP and ICE are real, the devices fake.
#include "platform/webrtc/call_fixture.h"

#include <QThread>

using namespace call_test;

namespace {

class WebRtcCall : public CallFixture
{ };

TEST_F(WebRtcCall, bothPeersSeeAndHearEachOther)
{
    call();
    EXPECT_TRUE(sees(caller, kCallee.front));
    EXPECT_TRUE(sees(callee, kCaller.front));
    EXPECT_TRUE(hears(caller, kCallee.toneHz)) << peakFrequency(caller.heard());
    EXPECT_TRUE(hears(callee, kCaller.toneHz)) << peakFrequency(callee.heard());
}

} // namespace
