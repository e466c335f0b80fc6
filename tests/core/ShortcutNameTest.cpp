// What a shortcut's name may be: the one rule the shortcuts tool and the program share.
#include "core/ShortcutName.h"

#include <gtest/gtest.h>

// problem returns nothing for a valid name and otherwise one reason, compared word for word, so
// rewording a message breaks its rows.
TEST(ShortcutName, ANameReadsAsItselfOrIsRefusedWithItsReason)
{
    struct Row
    {
        std::string name;
        const char *problem; // nothing: a valid name
    };
    // The literal with the wide blank U+3000 is split because a hex escape takes in every hex
    // digit after it, and "backup" starts with three of them.
    const Row rows[] = {
        {"backup", nullptr},
        {"My backup", nullptr},
        {"Caf\xc3\xa9 \xe2\x98\x95", nullptr},
        {"v1.2 (old)", nullptr},
        {"", "it is empty"},
        {".backup", "it is hidden"},
        {"..", "it is hidden"},
        {"a/b", "it holds a slash"},
        {"back\xffup", "it is not UTF-8"},
        {"\xc0\xaf", "it is not UTF-8"}, // an overlong slash
        {"\xed\xa0\x80", "it is not UTF-8"}, // a surrogate
        {"backup\xe2", "it is not UTF-8"}, // cut short
        {"back\x0bup", "it holds a control character"},
        {"backup\r", "it holds a control character"},
        {"backup\xc2\x85", "it holds a control character"}, // NEL
        {"backup\xe2\x80\xa8", "it holds a line separator"},
        {"backup\xe2\x80\xa9", "it holds a line separator"},
        {" backup", "it begins or ends with a blank"},
        {"backup ", "it begins or ends with a blank"},
        {"backup\xc2\xa0", "it begins or ends with a blank"},
        {"\xe3\x80\x80"
         "backup",
            "it begins or ends with a blank"},
    };
    for (const Row &row : rows) {
        const auto problem = ShortcutName::problem(row.name);
        // A refused name is printed escaped, since it may hold control characters or bytes that
        // are not UTF-8.
        if (row.problem)
            EXPECT_EQ(problem, std::string(row.problem)) << ShortcutName::escaped(row.name);
        else
            EXPECT_EQ(problem, std::nullopt) << row.name;
    }
    // The backslash is escaped as well, so a literal "\x0a" in a name cannot be mistaken for a
    // line break; the blank stays as it is.
    EXPECT_EQ(ShortcutName::escaped("back\xffup\\ \n"), "back\\xffup\\x5c \\x0a");
}
