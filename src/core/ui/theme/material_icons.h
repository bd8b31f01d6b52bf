#pragma once

// Code points of the Material Icons font that the screens use.
namespace MaterialIcons {
constexpr char16_t alternateEmail = 0xe0e6;
constexpr char16_t arrowBack = 0xe5c4;
constexpr char16_t arrowForward = 0xe5c8;
constexpr char16_t backup = 0xe864;
constexpr char16_t block = 0xe14b;
constexpr char16_t brokenImage = 0xe3ad;
constexpr char16_t calculate = 0xea5f;
constexpr char16_t check = 0xe5ca;
constexpr char16_t checkCircle = 0xe86c;
constexpr char16_t chevronRight = 0xe5cc;
constexpr char16_t close = 0xe5cd;
constexpr char16_t computer = 0xe30a;
constexpr char16_t contentCopy = 0xe14d;
constexpr char16_t deleteOutline = 0xe92e;
constexpr char16_t devices = 0xe1b1;
constexpr char16_t done = 0xe876;
constexpr char16_t doneAll = 0xe877;
constexpr char16_t cloudUpload = 0xe2c3;
constexpr char16_t description = 0xe873;
constexpr char16_t desktopWindows = 0xe30c;
constexpr char16_t download = 0xf090;
constexpr char16_t edit = 0xe3c9;
constexpr char16_t engineering = 0xea3d;
constexpr char16_t error = 0xe000;
constexpr char16_t errorOutline = 0xe001;
constexpr char16_t exitToApp = 0xe879;
constexpr char16_t flashOn = 0xe3e7;
constexpr char16_t forum = 0xe0bf;
constexpr char16_t gavel = 0xe90e;
constexpr char16_t group = 0xe7ef;
constexpr char16_t info = 0xe88e;
constexpr char16_t insertDriveFile = 0xe24d;
constexpr char16_t groups = 0xf233;
constexpr char16_t image = 0xe3f4;
constexpr char16_t key = 0xe73c;
constexpr char16_t keyboardArrowDown = 0xe313;
constexpr char16_t keyboardArrowUp = 0xe316;
constexpr char16_t keyboardReturn = 0xe31b;
constexpr char16_t language = 0xe894;
constexpr char16_t link = 0xe157;
constexpr char16_t lock = 0xe897;
constexpr char16_t mic = 0xe029;
constexpr char16_t movie = 0xe02c;
constexpr char16_t openInNew = 0xe89e;
constexpr char16_t pause = 0xe034;
constexpr char16_t logout = 0xe9ba;
constexpr char16_t noPhotography = 0xf1a8;
constexpr char16_t person = 0xe7fd;
constexpr char16_t photo = 0xe410;
constexpr char16_t playArrow = 0xe037;
constexpr char16_t poll = 0xe801;
constexpr char16_t pushPin = 0xf10d;
constexpr char16_t qrCode = 0xef6b;
constexpr char16_t qrCodeScanner = 0xf206;
constexpr char16_t refresh = 0xe5d5;
constexpr char16_t reply = 0xe15e;
constexpr char16_t restartAlt = 0xf053;
constexpr char16_t restore = 0xe8b3;
constexpr char16_t schedule = 0xe8b5;
constexpr char16_t send = 0xe163;
constexpr char16_t settings = 0xe8b8;
constexpr char16_t shield = 0xe9e0;
constexpr char16_t stop = 0xe047;
constexpr char16_t storage = 0xe1db;
constexpr char16_t swapHoriz = 0xe8d4;
constexpr char16_t switchAccount = 0xe9ed;
constexpr char16_t systemUpdate = 0xe62a;
constexpr char16_t timer = 0xe425;
constexpr char16_t verticalSplit = 0xe949;
constexpr char16_t videocam = 0xe04b;
constexpr char16_t viewList = 0xe896;
constexpr char16_t visibility = 0xe8f4;
constexpr char16_t visibilityOff = 0xe8f5;
constexpr char16_t volumeOff = 0xe04f;
constexpr char16_t vpnKey = 0xe0da;
constexpr char16_t whatshot = 0xe80e;
// The composer's formatting bars, attach menu and sheets.
constexpr char16_t add = 0xe145;
constexpr char16_t attachFile = 0xe226;
constexpr char16_t calendarToday = 0xe935;
constexpr char16_t code = 0xe86f;
constexpr char16_t dragHandle = 0xe25d;
constexpr char16_t fontDownload = 0xe167;
constexpr char16_t formatAlignCenter = 0xe234;
constexpr char16_t formatAlignJustify = 0xe235;
constexpr char16_t formatAlignLeft = 0xe236;
constexpr char16_t formatAlignRight = 0xe237;
constexpr char16_t formatBold = 0xe238;
constexpr char16_t formatClear = 0xe239;
constexpr char16_t formatColorFill = 0xe23a;
constexpr char16_t formatColorText = 0xe23c;
constexpr char16_t formatItalic = 0xe23f;
constexpr char16_t formatListBulleted = 0xe241;
constexpr char16_t formatListNumbered = 0xe242;
constexpr char16_t formatQuote = 0xe244;
constexpr char16_t formatSize = 0xe245;
constexpr char16_t formatUnderlined = 0xe249;
constexpr char16_t gif = 0xe908;
constexpr char16_t insertEmoticon = 0xe24e;
constexpr char16_t locationOn = 0xe55f;
constexpr char16_t musicNote = 0xe405;
constexpr char16_t notificationsOff = 0xe7f6;
constexpr char16_t photoLibrary = 0xe413;
constexpr char16_t removeCircleOutline = 0xe15d;
constexpr char16_t search = 0xe8b6;
constexpr char16_t strikethroughS = 0xe257;
constexpr char16_t textFields = 0xe262;
constexpr char16_t timerOff = 0xe426;
constexpr char16_t title = 0xe264;
constexpr char16_t videogameAsset = 0xe338;
// The home's rows.
constexpr char16_t bookmark = 0xe866;
constexpr char16_t campaign = 0xef49;
constexpr char16_t newspaper = 0xeb81;
// The home screen.
constexpr char16_t expandMore = 0xe5cf;
constexpr char16_t folder = 0xe2c7;
constexpr char16_t folderOpen = 0xe2c8;
constexpr char16_t groupAdd = 0xe7f0;
constexpr char16_t smartToy = 0xf06c;
constexpr char16_t wifiOff = 0xe648;
// Chat folders (the font has no glyph of the newer ones: the same meanings).
constexpr char16_t createNewFolder = 0xe2cc; // for 0xf537
constexpr char16_t tune = 0xe429; // for 0xf36e
constexpr char16_t checkBox = 0xe834;
constexpr char16_t checkBoxOutlineBlank = 0xe835;
// The chat header.
constexpr char16_t autoAwesome = 0xe65f;
constexpr char16_t call = 0xe0b0;
constexpr char16_t deleteSweep = 0xe16c;
constexpr char16_t lockOpen = 0xe898;
constexpr char16_t moreVert = 0xe5d4;
constexpr char16_t notifications = 0xe7f4;
// The app lock.
constexpr char16_t backspace = 0xe14a;
constexpr char16_t fingerprint = 0xe90d;
constexpr char16_t verifiedUser = 0xe8e8;
// The group settings page.
constexpr char16_t cameraAlt = 0xe3b0;
constexpr char16_t history = 0xe889;
constexpr char16_t personAdd = 0xe7fe;
constexpr char16_t save = 0xe161;
constexpr char16_t security = 0xe32a;
constexpr char16_t howToReg = 0xe174;
// Group roles and the audit log. The audit actions' own code points have no
// glyph in the font; these are its icons of the same meaning.
constexpr char16_t addPhotoAlternate = 0xe43e; // update_avatar, for 0xf80d
constexpr char16_t deleteIcon = 0xe872; // delete_topic (for 0xf698) and a role's delete button
constexpr char16_t manageAccounts = 0xf02e; // change_role, for 0xf540
constexpr char16_t personRemove = 0xef66; // member_kicked, for 0xf5be
constexpr char16_t topic = 0xf1c8; // create_topic, for 0xf79d
// The theme modes: following the system, dark and light.
constexpr char16_t brightnessAuto = 0xe1ab;
constexpr char16_t darkMode = 0xe51c;
constexpr char16_t lightMode = 0xe518;
// The desktop split view: its side panel and empty pane (the font has no
// glyph of the newer code points: these are its icons of the same meaning).
constexpr char16_t chat = 0xe0b7; // for 0xf630
constexpr char16_t chatBubbleOutline = 0xe0cb; // for 0xf62f
constexpr char16_t firstPage = 0xe5dc; // for 0xf63a
constexpr char16_t lastPage = 0xe5dd; // for 0xf63b
// The QR card's scanner: the torch off, and the next camera.
constexpr char16_t flashOff = 0xe3e6;
constexpr char16_t switchCamera = 0xe41e;
} // namespace MaterialIcons
