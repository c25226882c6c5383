#pragma once
// Inline XML fixtures: a parsed document and its first element.
#include "framework/xml/Ticpp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xmltest {

struct Doc {
    explicit Doc(const std::string& text)
    {
        document.Parse(text);
    }
    ticpp::Element root() const { return document.FirstChildElement(); }
    ticpp::Document document;
};

// The message of the exception of type E that the call throws; fails the test otherwise.
template <typename E, typename F>
std::string thrownText(F&& call)
{
    try {
        call();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
        return "";
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}
