#pragma once
// The session lock for the length of a scope: a session method's work runs inside it.

#include "QzBaseServer.h"

class TSessionLock {
public:
    explicit TSessionLock(TQzBaseServer& session) : m_session(session) { m_session.Enter(); }
    ~TSessionLock() { m_session.Leave(); }
    TSessionLock(const TSessionLock&) = delete;
    TSessionLock& operator=(const TSessionLock&) = delete;

private:
    TQzBaseServer& m_session;
};
