#pragma once
// Tests of the brand tables start from an empty control-law registry and leave one.
#include <stdexcept>

#include <gtest/gtest.h>

#include "framework/controllaw/ControlLawFactory.h"

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Vorn::ControlLawFactory::shutdown(); }
    void TearDown() override { Vorn::ControlLawFactory::shutdown(); }

    // The registered law under an id as the class it must be; fails the test otherwise.
    template <typename Law>
    static const Law& lawAs(uint16_t id)
    {
        const Law* law = dynamic_cast<const Law*>(Vorn::ControlLawFactory::getControlLaw(id));
        if (!law)
            throw std::runtime_error("law " + std::to_string(id) + " is of another class");
        return *law;
    }

    template <typename Law>
    static const Law& lawAs(const char* name)
    {
        return lawAs<Law>(Vorn::ControlLawFactory::getSVClassID(name));
    }
};
