#pragma once

#include <functional>

class MessageComposer;
class MessageComposerView;
class RichTextController;
class QWidget;

// The pieces that the composer hosts but does not build: the attach menu and
// its sheets (GIFs, stickers, polls …), the formatting bars. The composer
// calls each entry when its button is pressed (or, for the bars, when the bar
// is first shown); an empty entry does nothing, so a composer works, without
// that piece, before the piece exists.
//
// `composer` is the composer widget on screen (the anchor of a sheet and the
// way to its Navigator); its view gives the chat (view.chat()), the editor's
// controller and the send step (view.onSend).
struct ComposerHooks
{
    using Action = std::function<void(MessageComposer &composer)>;
    // A bar over the editor, made once and owned by the composer; it works on
    // the composer's document and must take no keyboard focus.
    using BarFactory = std::function<QWidget *(RichTextController &controller, QWidget *parent)>;

    Action showAttachMenu; // the plus button
    Action showScheduleDialog; // the send button's long press and right click
    Action showVideoNoteSheet; // the record button's long press in video-note mode
    BarFactory makeQuickFormatBar; // shown while the editor holds a selection
    BarFactory makeFormattingToolbar; // shown while the formatting panel is open
};

// The hooks of the client's own pieces: every composer starts with them.
ComposerHooks standardComposerHooks();
