#pragma once

// What tests and the test engine agree on: its environment variables and the
// messages it reacts to.

#include <windows.h>

inline constexpr wchar_t kTestEngineLogVariable[] = L"VELMORA_TEST_ENGINE_LOG";
inline constexpr wchar_t kTestEngineModeVariable[] = L"VELMORA_TEST_ENGINE_MODE";
// Posted to the view when a frame is due.
inline constexpr UINT kTestEngineFrameMessage = WM_APP + 0x70;
// A top-level message the engine answers itself, with kTestEngineAnswer.
inline constexpr UINT kTestEngineAnsweredMessage = WM_APP + 0x71;
inline constexpr LRESULT kTestEngineAnswer = 4242;
