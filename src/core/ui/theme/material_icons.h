#pragma once

// Code points of the Material Icons font that the screens use.
namespace MaterialIcons {
constexpr char16_t alternateEmail = 0xe0e6;
constexpr char16_t arrowBack = 0xe5c4;
constexpr char16_t arrowForward = 0xe5c8;
constexpr char16_t block = 0xe14b;
constexpr char16_t brokenImage = 0xe3ad;
constexpr char16_t calculate = 0xea5f;
constexpr char16_t check = 0xe5ca;
constexpr char16_t checkCircle = 0xe86c;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t close = 0xe5cd;
constexpr char16_t done = 0xe876;
constexpr char16_t doneAll = 0xe877;
constexpr char16_t download = 0xf090;
constexpr char16_t engineering = 0xea3d;
constexpr char16_t error = 0xe000;
constexpr char16_t errorOutline = 0xe001;
constexpr char16_t forum = 0xe0bf;
constexpr char16_t gavel = 0xe90e;
constexpr char16_t insertDriveFile = 0xe24d;
constexpr char16_t keyboardReturn = 0xe31b;
constexpr char16_t language = 0xe894;
constexpr char16_t link = 0xe157;
constexpr char16_t lock = 0xe897;
constexpr char16_t mic = 0xe029;
constexpr char16_t movie = 0xe02c;
constexpr char16_t openInNew = 0xe89e;
constexpr char16_t pause = 0xe034;
constexpr char16_t person = 0xe7fd;
constexpr char16_t photo = 0xe410;
constexpr char16_t playArrow = 0xe037;
constexpr char16_t poll = 0xe801;
constexpr char16_t qrCode = 0xef6b;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t restartAlt = 0xf053;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t send = 0xe163;
constexpr char16_t shield = 0xe9e0;
constexpr char16_t swapHoriz = 0xe8d4;
constexpr char16_t switchAccount = 0xe9ed;
constexpr char16_t systemUpdate = 0xe62a;
constexpr char16_t timer = 0xe425;
constexpr char16_t verticalSplit = 0xe949;
constexpr char16_t videocam = 0xe04b;
constexpr char16_t visibility = 0xe8f4;
constexpr char16_t visibilityOff = 0xe8f5;
constexpr char16_t volumeOff = 0xe04f;
constexpr char16_t vpnKey = 0xe0da;
constexpr char16_t whatshot = 0xe80e;
} // namespace MaterialIcons
