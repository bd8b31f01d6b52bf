#pragma once

#include <stdexcept>

// A text that is not a rich-text document: not JSON, or JSON of another shape.
// Callers that hold a plain-text copy of the same content fall back to it.
class RichTextDeltaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
