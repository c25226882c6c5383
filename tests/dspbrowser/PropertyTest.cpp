#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dspbrowser/CProperty.h"
#include "dspbrowser/CPropertyCollection.h"

using Kelverstone::String;

namespace {
int liveProperties()
{
    return Kelverstone::GetMemStats().entry[Kelverstone::kAllocProperty].liveCount;
}
}

TEST(Property, GettersOfAnotherTypeReportTheMismatch)
{
    TProperty<long> count(String("channels"), 4);
    TProperty<float> gain(String("Gain"), 0.25f);
    CProperty::eError error = CProperty::kNoError;

    EXPECT_EQ(count.GetLongValue(&error), 4);
    EXPECT_EQ(error, CProperty::kNoError);
    EXPECT_EQ(count.GetFloatValue(&error), 0.0f);
    EXPECT_EQ(error, CProperty::kWrongType);
    error = CProperty::kNoError;
    EXPECT_STREQ(count.GetStringValue(&error).c_str(), "");
    EXPECT_EQ(error, CProperty::kWrongType);

    EXPECT_EQ(gain.GetFloatValue(&error), 0.25f);
    EXPECT_EQ(error, CProperty::kNoError);
    EXPECT_EQ(gain.GetLongValue(&error), 0);
    EXPECT_EQ(error, CProperty::kWrongType);
    error = CProperty::kNoError;
    EXPECT_STREQ(gain.GetStringValue(&error).c_str(), "");
    EXPECT_EQ(error, CProperty::kWrongType);

    EXPECT_EQ(count.GetType(), 2);
    EXPECT_EQ(gain.GetType(), 3);
    EXPECT_EQ(count.GetDimensions().rows, 1u);
    EXPECT_EQ(count.GetDimensions().columns, 1u);
}

TEST(Property, SettersOfAnotherTypeChangeNothing)
{
    TProperty<long> count(String("channels"), 4);
    EXPECT_EQ(count.SetValue(2.5f), 1);
    EXPECT_EQ(count.SetValue(String("x")), 1);
    EXPECT_EQ(count.GetLongValue(nullptr), 4);
    EXPECT_EQ(count.SetValue(7L), 0);
    EXPECT_EQ(count.GetLongValue(nullptr), 7);

    TProperty<float> gain(String("Gain"), 1.0f);
    EXPECT_EQ(gain.SetValue(3L), 1);
    EXPECT_EQ(gain.GetFloatValue(nullptr), 1.0f);
}

TEST(Property, CloneIsAnIndependentTrackedCopy)
{
    int before = liveProperties();
    TProperty<long> original(String("channels"), 2);
    CProperty* copy = original.Clone();
    EXPECT_EQ(liveProperties() - before, 1);
    EXPECT_EQ(copy->GetName().value(), original.GetName().value());
    copy->SetValue(9L);
    EXPECT_EQ(original.GetLongValue(nullptr), 2);
    delete copy;
    EXPECT_EQ(liveProperties(), before);
}

TEST(PropertyCollection, KeepsTheFirstOfANameAndTheInsertionOrder)
{
    int before = liveProperties();
    {
        CPropertyCollection collection;
        EXPECT_EQ(collection.Add(TProperty<long>(String("channels"), 2)), 0);
        EXPECT_EQ(collection.Add(TProperty<long>(String("channels"), 8)), 1);
        EXPECT_EQ(collection.Count(), 1u);
        EXPECT_EQ(collection.Find(String("channels"))->GetLongValue(nullptr), 2);
        EXPECT_EQ(liveProperties() - before, 1);  // the refused copy is freed

        // Many names, several sharing a bucket, come back in the order given.
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i)
            names.push_back("p" + std::to_string(i));
        for (const std::string& n : names)
            EXPECT_EQ(collection.Add(TProperty<float>(String(n.c_str()), 1.0f)), 0);
        std::vector<std::string> order;
        for (auto* node = collection.Head(); node; node = node->nextInOrder)
            order.emplace_back(node->item->GetName().c_str());
        names.insert(names.begin(), "channels");
        EXPECT_EQ(order, names);
        EXPECT_EQ(collection.Count(), 41u);
    }
    EXPECT_EQ(liveProperties(), before);
}

TEST(PropertyCollection, EmptyCollectionAllocatesNothing)
{
    auto stats = Kelverstone::GetMemStats();
    {
        CPropertyCollection* collection = new CPropertyCollection;
        EXPECT_EQ(collection->Head(), nullptr);
        EXPECT_EQ(Kelverstone::GetMemStats().entry[Kelverstone::kAllocHashList].liveCount,
                  stats.entry[Kelverstone::kAllocHashList].liveCount);
        EXPECT_EQ(Kelverstone::GetMemStats().entry[Kelverstone::kAllocPropertyCollection].liveCount -
                      stats.entry[Kelverstone::kAllocPropertyCollection].liveCount,
                  1);
        delete collection;
    }
    auto after = Kelverstone::GetMemStats();
    EXPECT_EQ(after.entry[Kelverstone::kAllocProperty].liveCount, stats.entry[Kelverstone::kAllocProperty].liveCount);
    EXPECT_EQ(after.entry[Kelverstone::kAllocPropertyCollection].liveCount,
              stats.entry[Kelverstone::kAllocPropertyCollection].liveCount);
}

TEST(PropertyCollection, BucketOfANameComesFromTheSBox)
{
    EXPECT_EQ(Kelverstone::NameBucket(String(""), 4), 0u);
    // S['a'] = 0xEF; 0xEF ^ 0x0E = 0xE1; & 15 = 1.
    EXPECT_EQ(Kelverstone::NameBucket(String("a"), 4), 1u);
    // S['a'] ^ S['b'] = 0xEF ^ 0xAA = 0x45; 0x45 ^ 0x04 = 0x41; & 15 = 1.
    EXPECT_EQ(Kelverstone::NameBucket(String("ab"), 4), 1u);
}
