/*
 * Checks ExpandPrompt, which replaces the $ codes of a prompt text by the current directory, the
 * time it is given or fixed characters.
 */
#include "shell/prompt.h"

#include "kernel/drives.h"
#include "lib/date_time.h"
#include "tests/shell/fixed_machine.h"

namespace {

using PromptTest = FixedMachineTest;

TEST_F(PromptTest, Codes)
{
    ASSERT_TRUE(SetCurrentDirectory("c:\\Tools"));
    // The date differs from the machine's clock, so $d shows that the argument is used.
    const TDateTime now(2024, 3, 1, 9, 5, 7, 42);
    struct Case {
        const char* text;
        const char* shown;
    };
    // An unknown code and a single $ at the end give nothing.
    const Case cases[] = {
        {"$p$g", "c:\\tools>"},
        {"$P$G", "c:\\tools>"},
        {"$n$g", "C>"},
        {"$t", "09.05.07,042"},
        {"$d", "2024-03-01"},
        {"$$ $q $x", "$ = "},
        {"$v$l$b$G", "command<|>"},
        {"a$_b", "a\nb"},
        {"$e$h", "\x1b\b"},
        {"end$", "end"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TString out;
        ExpandPrompt(c.text, now, out);
        EXPECT_STREQ(out.GetData(), c.shown) << c.text;
    }
}

} // namespace
