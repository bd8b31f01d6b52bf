/*
 * Creates the state shared with the guards and ends it on destruction.
 */
#include "core/async/lifetime.h"

Lifetime::Lifetime()
    : m_state(std::make_shared<LifeGuard::State>())
{ }

Lifetime::~Lifetime()
{
    // Guards keep the state allocated, so they can still read the flag afterwards.
    end();
}
