#pragma once

// How a page change looks. The stack itself changes at once; a transition
// only animates the picture, so input reaches the new page immediately.
struct PageTransition
{
    enum class Kind { none, platform, fade };

    Kind kind = Kind::platform;
    int durationMs = 250;

    static PageTransition none() { return { Kind::none, 0 }; }
    // The ordinary one: the new page fades in, decelerating.
    static PageTransition platform() { return { Kind::platform, 250 }; }
    static PageTransition fade(int durationMs) { return { Kind::fade, durationMs }; }
};
