/*
 * Takes the shared bank during static initialisation and holds it for the process, turning a
 * failed allocation into a null pointer because an exception escaping a static initialiser would
 * terminate the program.
 */
#include "modules/dsp/PrismBankAtLoad.h"

#include <memory>
#include <new>

namespace vemla::orvek
{
namespace
{
const std::shared_ptr<const PrismWavetableBank> bankAtLoad = []
{
    try
    {
        return getPrismWavetableBank();
    }
    catch (const std::bad_alloc&)
    {
        return std::shared_ptr<const PrismWavetableBank>{};
    }
}();
} // namespace

const PrismWavetableBank* prismBankTakenAtLoad() noexcept
{
    return bankAtLoad.get();
}

} // namespace vemla::orvek
