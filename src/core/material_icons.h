#pragma once

// Code points of the Material Icons font that the screens use.
namespace MaterialIcons {
constexpr char16_t arrowBack = 0xe5c4;
constexpr char16_t block = 0xe14b;
constexpr char16_t checkCircle = 0xe86c;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t download = 0xf090;
constexpr char16_t engineering = 0xea3d;
constexpr char16_t forum = 0xe0bf;
constexpr char16_t gavel = 0xe90e;
constexpr char16_t keyboardReturn = 0xe31b;
constexpr char16_t restartAlt = 0xf053;
constexpr char16_t send = 0xe163;
constexpr char16_t swapHoriz = 0xe8d4;
constexpr char16_t switchAccount = 0xe9ed;
constexpr char16_t systemUpdate = 0xe62a;
constexpr char16_t verticalSplit = 0xe949;
} // namespace MaterialIcons
