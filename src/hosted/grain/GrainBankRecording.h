#pragma once
// Between a granular-field processor's recording and a grain-bank blob: saving the recording
// into a bank store and recalling a stored bank into the processor. Audio thread; no allocation.

#include "hosted/granular/GranularFieldProcessor.h"

#include <cstddef>
#include <cstdint>

namespace vemla::orvek::GrainBankBlob
{

// Writes the processor's recording (header with its last applied mode and quality, the "stat"
// chunk, one "buff" chunk per channel) into words; false when it would exceed capacity, in which
// case nothing is written. In spectral mode both stored heads are 0, with one channel head 1 is.
bool write (GranularFieldProcessor& processor, std::uint32_t* words, std::size_t capacity,
            std::uint32_t& written) noexcept;

// Recalls a non-empty, valid blob into the processor in the blob's mode and quality; false for
// an empty or invalid blob or a failed load.
bool recall (GranularFieldProcessor& processor, const std::uint32_t* words, std::size_t count) noexcept;

} // namespace vemla::orvek::GrainBankBlob
