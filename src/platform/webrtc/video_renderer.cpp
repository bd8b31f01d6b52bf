#include "platform/webrtc/video_renderer.h"

VideoRenderer::~VideoRenderer() = default;
