// formatter: the FAT volume label made from the ISO volume identifier.
#include "installer/stages/Formatter.h"

#include <gtest/gtest.h>

TEST(Formatter, VolumeLabelFromTheVolumeId)
{
    struct Case {
        const char* id;
        const char* label;
    } cases[] = {
        {"CCCOMA_X64FRE_EN-US_DV9", "CCCOMA_X64F"},
        {"win10", "WIN10"},
        {"a.b:c*d?e", "A_B_C_D_E"},
        {"Ünïcode", "_N_CODE"},
        {"SHORT   ", "SHORT"},
        {"", "WINDOWS"},
        {"...", "WINDOWS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter::volumeLabel(c.id), c.label) << '"' << c.id << '"';
}
