#pragma once

// The identification and maintenance records I&M0 to I&M3 of a device, decoded from the
// record data of Read Implicit answers.

#include <cstdint>
#include <span>
#include <string>

#include "result.h"

namespace duduvavi {

// What a device says it is. The texts are the record's bytes as sent (blank padding kept);
// the I&M1 to I&M3 texts stay empty when those records were not read.
struct Identification {
    std::uint16_t vendor_id = 0;
    std::string order_id;
    std::string serial_number;
    std::uint16_t hardware_revision = 0;
    std::string software_revision;  // "V2.1.7": the prefix character, then the three numbers
    std::uint16_t revision_counter = 0;
    std::uint16_t profile_id = 0;
    std::uint16_t profile_specific_type = 0;
    std::string im_version;  // "1.1"
    std::uint16_t im_supported = 0;
    std::string tag_function;
    std::string tag_location;
    std::string installation_date;
    std::string descriptor;

    bool operator==(const Identification&) const = default;
};

// Decodes the record read from `index` (0xAFF0 to 0xAFF3) into its fields of `into`.
Status decode_im_record(std::uint16_t index, std::span<const std::uint8_t> record,
                        Identification& into);

}  // namespace duduvavi
