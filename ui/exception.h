// Error objects of the program. Every error carries a message and the call
// stack recorded when it was made, for the diagnostic log.
#pragma once

#include <exception>
#include <string>
#include <vector>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    char const* what() const noexcept override { return m_message.c_str(); }
    std::string const& message() const { return m_message; }
    // Where the error was made, then the return addresses above it.
    std::vector<void*> const& stack() const { return m_stack; }
    // The class name as the diagnostic log shows it ("EFOpenError").
    virtual char const* class_name() const { return "Exception"; }

private:
    std::string m_message;
    std::vector<void*> m_stack;
};

#define LOGOVIEW_EXCEPTION_CLASS(Name, Base)                          \
    class Name : public Base {                                        \
    public:                                                           \
        using Base::Base;                                             \
        char const* class_name() const override { return #Name; }     \
    }

// Silent errors: the report drops them without a word.
LOGOVIEW_EXCEPTION_CLASS(EAbort, Exception);
LOGOVIEW_EXCEPTION_CLASS(EStreamError, Exception);
LOGOVIEW_EXCEPTION_CLASS(EFOpenError, EStreamError);
LOGOVIEW_EXCEPTION_CLASS(EReadError, EStreamError);
LOGOVIEW_EXCEPTION_CLASS(EResNotFound, Exception);
LOGOVIEW_EXCEPTION_CLASS(EInvalidGraphic, Exception);
LOGOVIEW_EXCEPTION_CLASS(EOutOfMemory, Exception);
