#include "ui/exception.h"

#include "platform/platform.h"

// Skips this constructor's own frame: the stack starts where the error was made.
Exception::Exception(std::string message)
    : m_message(std::move(message))
    , m_stack(platform::capture_stack(1))
{
}
