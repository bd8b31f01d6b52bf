#pragma once

#include <stdexcept>
#include <string>

// The engine's own error. Its messages are fixed English texts that callers
// may compare; what() gives the text form "QeltError: <message>".
class QeltError : public std::runtime_error
{
public:
    explicit QeltError(const std::string &message)
        : std::runtime_error("QeltError: " + message)
        , m_message(message)
    { }

    const std::string &message() const noexcept { return m_message; }

private:
    std::string m_message;
};
