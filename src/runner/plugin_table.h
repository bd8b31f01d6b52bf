// The native plug-ins in the order the engine gets them, one row per kind:
// VELMORA_PLUGIN(word, binding, kind). The word names the plug-in to the
// engine ("velmora/<word>", also its channel), its library (velmora_<word>.dll)
// and its registration function (velmora_<word>_register). LIBRARY plug-ins
// are load-time imports of the program; the LINKED one is part of it, and the
// program exports its registration function. src/runner/CMakeLists.txt and
// the tests read the rows from here: keep one row per line.
// No include guard: each includer defines VELMORA_PLUGIN for its own use.
VELMORA_PLUGIN(incoming_links, LIBRARY, "deep-link delivery")
VELMORA_PLUGIN(audio_output, LIBRARY, "audio playback")
VELMORA_PLUGIN(network_watch, LIBRARY, "network connectivity changes")
VELMORA_PLUGIN(dropped_files, LIBRARY, "desktop drag and drop of files")
VELMORA_PLUGIN(file_dialogs, LIBRARY, "file selection")
VELMORA_PLUGIN(push_setup, LINKED, "cloud-messaging core")
VELMORA_PLUGIN(key_vault, LIBRARY, "secure key storage")
VELMORA_PLUGIN(peer_media, LIBRARY, "WebRTC")
VELMORA_PLUGIN(gallery_export, LIBRARY, "saving images and videos to the gallery")
VELMORA_PLUGIN(location_fix, LIBRARY, "geolocation")
VELMORA_PLUGIN(user_verification, LIBRARY, "local authentication")
VELMORA_PLUGIN(permission_prompts, LIBRARY, "permissions")
VELMORA_PLUGIN(voice_capture, LIBRARY, "audio recording")
VELMORA_PLUGIN(link_opener, LIBRARY, "URL launching")
VELMORA_PLUGIN(video_output, LIBRARY, "video playback")
