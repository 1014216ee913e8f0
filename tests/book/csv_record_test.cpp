/*
 * Checks csv_record against a plain vector of strings: the same change is made to both, and their
 * fields must then agree. Further cases feed a record's own fields back into it and check that
 * equality depends on where each field ends.
 */
#include "book/csv_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

strings strings_of(const csv_record& record) {
    return {record.begin(), record.end()};
}

// Builds the record by push_back alone, as a reference that no set, append or resize has touched.
csv_record record_of(const strings& fields) {
    csv_record record;
    for (const std::string& field : fields)
        record.push_back(field);
    return record;
}

// Every change leaves the fields a vector of strings would hold after the same change,
// and a record equal to one made from those fields whole.
TEST(CsvRecord, ChangesGiveTheFieldsOfTheSameChangeToStrings) {
    csv_record record{"1", "m100", "帽子", "", "m100"};
    strings fields{"1", "m100", "帽子", "", "m100"};
    // Run after every change, so a failure points to the step before it. Equality with a fresh
    // record also catches differences that the fields alone would not show.
    const auto same = [&] {
        EXPECT_EQ(strings_of(record), fields);
        EXPECT_EQ(record, record_of(fields));
    };
    same();
    record.set(2, "帽子 青"), fields[2] = "帽子 青";
    same();
    record.set(0, ""), fields[0] = "";
    same();
    record.append(4, ",m101"), fields[4] += ",m101";
    same();
    record.append(3, "x"), fields[3] += "x";
    same();
    record.push_back("メモ"), fields.push_back("メモ");
    same();
    // Growing from 6 to 8 fields adds two empty ones, and the next step fills the last.
    record.resize(8), fields.resize(8);
    same();
    record.set(7, "end"), fields[7] = "end";
    same();
    record.resize(2), fields.resize(2);
    same();
    record.resize(0), fields.clear();
    same();
    EXPECT_TRUE(record.empty());
    record.push_back(""), fields.push_back("");
    same();
}

TEST(CsvRecord, AFieldOfTheRecordItselfCanBeCopiedWithin) {
    csv_record record{"a long enough field not to fit in place", "b"};
    // The argument refers to the record being changed, so its text must survive any move of the
    // storage while the field is added.
    record.push_back(record[0]);
    record.set(1, record[0]);
    record.append(0, record[2]);
    EXPECT_EQ(
        strings_of(record),
        (strings{"a long enough field not to fit in placea long enough field not to fit in place",
                 "a long enough field not to fit in place",
                 "a long enough field not to fit in place"}));
}

TEST(CsvRecord, EqualRecordsHoldTheSameFields) {
    EXPECT_EQ((csv_record{"ab", "c"}), (csv_record{"ab", "c"}));
    // Both sides hold the characters abc in two fields; only the boundary between them differs.
    EXPECT_NE((csv_record{"ab", "c"}), (csv_record{"a", "bc"}));
    EXPECT_NE((csv_record{"ab", ""}), (csv_record{"ab"}));
    EXPECT_NE(csv_record(), csv_record{""});
    EXPECT_EQ(csv_record(2), (csv_record{"", ""}));
    EXPECT_THROW((void)csv_record{"a"}.at(1), std::out_of_range);
}

} // namespace
