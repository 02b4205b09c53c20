/*
 * Checks a letter rotation against fixed pairs, including accented letters and an emoji it must
 * leave alone.
 */
#include "settings/Rot13Text.h"

#include <gtest/gtest.h>

TEST(Rot13Text, RotatesOnlyAsciiLettersAndUndoesItself) {
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"abc", "nop"},
        {"N", "A"},
        {"z", "m"},
        {"Hello, World!", "Uryyb, Jbeyq!"},
        {QString::fromUtf8("Zz9 é!ß\t"), QString::fromUtf8("Mm9 é!ß\t")},
        {QString::fromUtf8("AMNZamnz🙂"), QString::fromUtf8("NZAMnzam🙂")},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Rot13Text(in), out) << in.toStdString();
        // Two shifts of 13 make 26, the full alphabet: z becomes m, then z again.
        EXPECT_EQ(Rot13Text(Rot13Text(in)), in);
        // QString counts UTF-16 units, so the emoji adds two.
        EXPECT_EQ(Rot13Text(in).size(), in.size());
    }
}
