#pragma once

#include <stdexcept>

// A captcha whose proof of work cannot be solved; the caller loads a new captcha.
class ProofOfWorkError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};
