#include "ui/exception.h"

#include "platform/platform.h"

#include <utility>

Exception::Exception(std::string message)
    : m_message(std::move(message))
    // Leave out this constructor: the stack starts where the error was made.
    , m_stack(platform::capture_stack(1))
{
}
