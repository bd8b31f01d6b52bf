#pragma once

#include <stdexcept>
#include <string>

// Errors of the box engine other than QeltError. Each kind tells the caller
// something different:
//  - RangeError: a read ran past the data it was given ("Not enough bytes
//    available.") or a number is out of its range;
//  - ArgumentError: an argument was refused (a bad key, a bad pad block);
//  - FormatError: bytes that should hold a text or number do not;
//  - FileSystemError: the operating system refused a file operation;
//  - BoxLockedError: another process (or another engine in this one) has the
//    box open. Retrying later may help; the box files are untouched.

class RangeError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

class ArgumentError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class FormatError : public std::runtime_error
{
public:
    FormatError(const std::string &message, std::string source = {})
        : std::runtime_error(message)
        , m_source(std::move(source))
    { }

    // The text that failed to parse, when there is one.
    const std::string &source() const noexcept { return m_source; }

private:
    std::string m_source;
};

class FileSystemError : public std::runtime_error
{
public:
    FileSystemError(const std::string &message, std::string path, int osError)
        : std::runtime_error(message + ", path = '" + path + "' (OS error " + std::to_string(osError) + ")")
        , m_path(std::move(path))
        , m_osError(osError)
    { }

    const std::string &path() const noexcept { return m_path; }
    int osError() const noexcept { return m_osError; }

private:
    std::string m_path;
    int m_osError;
};

class BoxLockedError : public FileSystemError
{
public:
    using FileSystemError::FileSystemError;
};
