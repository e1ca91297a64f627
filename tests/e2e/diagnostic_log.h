// The program's diagnostic log as the end-to-end tests read it: its lines
// (whatever their line ends), the messages its reports logged, and the
// shape of one report there.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace diagnostic_log {

inline std::vector<std::string> lines(std::string const& path)
{
    std::vector<std::string> result;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// The messages that the report logged, in order.
inline std::vector<std::string> reported_messages(std::string const& path)
{
    std::string const prefix = "TApplication.HandleException ";
    std::vector<std::string> messages;
    for (auto const& line : lines(path)) {
        if (line.starts_with(prefix))
            messages.push_back(line.substr(prefix.size()));
    }
    return messages;
}

// The log starts with the message, then a stack trace.
inline void expect_report_first(std::string const& path, std::string const& message)
{
    auto const logged = lines(path);
    ASSERT_GE(logged.size(), 3u) << "no report in the diagnostic log";
    EXPECT_EQ(logged[0], "TApplication.HandleException " + message);
    EXPECT_EQ(logged[1], "  Stack trace:");
    EXPECT_TRUE(logged[2].starts_with("  $")) << logged[2];
}

} // namespace diagnostic_log
