#include "db/frame.h"

std::string Frame::toString() const
{
    const std::string len = length ? std::to_string(*length) : "null";
    if (deleted)
        return "Frame.deleted(key: " + key.toString() + ", length: " + len + ")";
    return "Frame(key: " + key.toString() + ", value: " + value.toString() + ", length: " + len
        + ", offset: " + std::to_string(offset) + ")";
}
