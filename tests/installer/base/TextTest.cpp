#include "installer/base/Text.h"

#include <gtest/gtest.h>

TEST(TextRows, ValuesStartInOneColumnWhateverTheScript)
{
    struct Case {
        std::vector<text::Row> rows;
        std::string want;
    } cases[] = {
        {{{"Size:", {"4.2 GiB"}}, {"Edition:", {"Home", "Pro"}}}, "Size:     4.2 GiB\nEdition:  Home\n          Pro\n"},
        // Accented letters are one column each, though two bytes.
        {{{"Taille :", {"4,2 Gio"}}, {"Édition :", {"Famille"}}}, "Taille :   4,2 Gio\nÉdition :  Famille\n"},
        // Kanji and kana take two columns each.
        {{{"サイズ:", {"4.2 GiB"}}, {"エディション:", {"Home"}}}, "サイズ:        4.2 GiB\nエディション:  Home\n"},
        {{{"大小：", {"4.2 GiB"}}, {"Label:", {}}}, "大小：  4.2 GiB\nLabel:\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::rows(c.rows), c.want);
}
