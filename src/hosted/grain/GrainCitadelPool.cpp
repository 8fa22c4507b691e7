#include "hosted/grain/GrainCitadelPool.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr unsigned allBanks = (1u << numGrainBanks) - 1;

// The parameters whose rising edge sets command bit 0..3: TRIG, SAVE, RELOAD, SAVE ARM.
constexpr std::array<int, 4> commandParameters{ 23, 27, 28, 31 };
constexpr int timeParameter = 20, modeParameter = 21, holdParameter = 22, bankParameter = 26;
constexpr double saveArmSeconds = 5.0;

std::int32_t steppedValue (float value) noexcept
{
    return std::clamp ((std::int32_t) std::lroundf (value), 0, 3);
}
} // namespace

GrainCitadelPool::GrainCitadelPool() : memory (std::make_unique<SlotMemory[]> (numSlots)) {}

void GrainCitadelPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    rampSamples = (std::int32_t) std::max (1L, std::lround (0.005 * sampleRate));
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::clearAll()
{
    slots.forEachUsed ([this] (Slot& slot) { freeSlot (slot); });
}

bool GrainCitadelPool::addModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return false;
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::removeModule (std::uint32_t moduleId)
{
    if (auto* slot = slots.find (moduleId))
        freeSlot (*slot);
}

void GrainCitadelPool::queueBankCommand (std::uint32_t moduleId, int command)
{
    if (command < 0 || command > 3)
        return;
    if (auto* slot = slots.find (moduleId))
        slot->control.bankCommands = (std::uint8_t) (slot->control.bankCommands | (1u << command));
}

std::uint8_t GrainCitadelPool::pendingBankCommands (std::uint32_t moduleId) noexcept
{
    auto* slot = slots.find (moduleId);
    return slot != nullptr ? slot->control.bankCommands : 0;
}

void GrainCitadelPool::loadBanks (std::uint32_t moduleId, const GrainBankSet* banks, std::uint64_t bankToken) noexcept
{
    auto* slot = slots.find (moduleId);
    if (slot == nullptr)
        return;

    slot->bankToken = bankToken;
    for (size_t k = 0; k < (size_t) numGrainBanks; ++k)
    {
        auto& store = slot->memory->stores[k];
        store.count = 0;
        if (banks == nullptr)
            continue;
        const auto& bank = banks->banks[k];
        // Never more than a store holds: a valid blob has at most maxWords words.
        if (! bank.empty() && GrainBankBlob::isValid (bank.data(), bank.size()))
        {
            std::copy (bank.begin(), bank.end(), store.words.begin());
            store.count = (std::uint32_t) bank.size();
        }
    }
    slot->control.reloadPending = true;
    publishBanks (*slot);
}

GrainCitadelResult GrainCitadelPool::process (std::uint32_t moduleId, std::span<const float, 32> parameters,
                                              const GrainCitadelInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    if (slot == nullptr)
        return {};

    auto& control = slot->control;
    const auto parameter = [&parameters] (int index)
    {
        const auto value = parameters[(size_t) index];
        return std::isfinite (value) ? value : 0.0f;
    };

    auto quality = steppedValue (parameter (timeParameter));
    auto mode = steppedValue (parameter (modeParameter));
    const auto bank = steppedValue (parameter (bankParameter));

    for (size_t n = 0; n < commandParameters.size(); ++n)
    {
        const bool high = parameter (commandParameters[n]) >= 0.5f;
        if (high && ! control.commandHigh[n])
            control.bankCommands = (std::uint8_t) (control.bankCommands | (1u << n));
        control.commandHigh[n] = high;
    }
    const auto commands = control.bankCommands;
    if ((commands & 8) != 0)
        control.armTimer = saveArmSeconds;
    control.armTimer = std::max (0.0, control.armTimer - 1.0 / sampleRate);

    // Recall: RELOAD, a freshly loaded set, or a BANK change outside the save-arm window.
    const auto& store = slot->memory->stores[(size_t) bank];
    const bool bankChanged = control.lastBank >= 0 && control.lastBank != bank && control.armTimer <= 0.0;
    bool loaded = false;
    if ((commands & 4) != 0 || (control.reloadPending && store.count > 0) || bankChanged)
    {
        control.failed = true;
        if (store.count > 0 && GrainBankBlob::isValid (store.words.data(), store.count))
        {
            const auto format = store.words[1];
            mode = (std::int32_t) ((format >> 8) & 3);
            quality = (std::int32_t) (format & 3);
            loaded = true;
            control.failed = false;
        }
    }
    control.reloadPending = false;
    control.lastBank = bank;

    // A save waits for the granular core to run the requested mode and quality; every other
    // command has been carried out.
    control.bankCommands = (std::uint8_t) (commands & 2);

    auto& status = control.status;
    status.mode = (std::uint8_t) mode;
    status.quality = (std::uint8_t) quality;
    status.bank = (std::uint8_t) bank;
    status.occupancy = occupancyOf (*slot);
    status.hold = parameter (holdParameter) >= 0.5f || inputs.hold >= 1.0f || loaded;
    status.armed = control.armTimer > 0.0;
    status.failed = control.failed;
    status.rate = (float) sampleRate;
    status.valid = true;

    GrainCitadelResult result;
    result.bankReloaded = loaded;
    result.reloadedMode = loaded ? mode : 0;
    result.reloadedTime = loaded ? quality : 0;
    return result;
}

void GrainCitadelPool::beginBlock()
{
    slots.forEachUsed (
        [] (Slot& slot)
        {
            slot.control.status.inputPeak = 0.0f;
            slot.control.status.outputPeak = 0.0f;
        });
}

void GrainCitadelPool::publishSnapshots()
{
    slots.forEachUsed (
        [] (Slot& slot)
        {
            auto status = slot.control.status;
            status.moduleId = slot.moduleId;
            status.bankToken = slot.bankToken;
            status.publishCount = slot.memory->publishCount;
            slot.memory->statusRecord.write (encodeGrainCitadelStatus (status));
        });
}

GrainBankExport GrainCitadelPool::exportBanks (std::uint32_t moduleId, std::uint64_t bankToken,
                                               std::uint64_t lastPublishCount) const
{
    for (int i = 0; i < numSlots; ++i)
        if (auto exported = memory[(size_t) i].bankSnapshot.read (moduleId, bankToken, lastPublishCount);
            exported.present)
            return exported;
    return {};
}

GrainCitadelStatus GrainCitadelPool::readStatus (std::uint32_t moduleId) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto status = readGrainCitadelStatus (memory[(size_t) i].statusRecord, moduleId);
        if (! status.ready || status.valid)
            return status;
    }
    return {};
}

void GrainCitadelPool::initialiseSlot (Slot& slot) noexcept
{
    // Each slot binds one block the first time it is claimed, so the blocks never run out.
    if (slot.memory == nullptr)
        slot.memory = &memory[(size_t) boundMemory++];
    slot.bankToken = 0;
    slot.control = ControlState{};
    emptyBanks (slot);

    GrainCitadelStatus blank;
    blank.moduleId = slot.moduleId;
    slot.memory->statusRecord.write (encodeGrainCitadelStatus (blank));
}

void GrainCitadelPool::freeSlot (Slot& slot) noexcept
{
    slot.used = false;
    slot.moduleId = 0;
    slot.bankToken = 0;
    emptyBanks (slot);
    slot.memory->statusRecord.publishEmpty();
}

void GrainCitadelPool::emptyBanks (Slot& slot) noexcept
{
    for (auto& store : slot.memory->stores)
        store.count = 0;
    publishBanks (slot);
}

void GrainCitadelPool::publishBanks (Slot& slot) noexcept
{
    auto& slotMemory = *slot.memory;
    ++slotMemory.publishCount;
    slotMemory.bankSnapshot.publish (slot.moduleId, slot.bankToken, slotMemory.publishCount, slotMemory.stores,
                                     allBanks);
}

std::uint8_t GrainCitadelPool::occupancyOf (const Slot& slot) const noexcept
{
    std::uint8_t bits = 0;
    for (size_t k = 0; k < (size_t) numGrainBanks; ++k)
        if (slot.memory->stores[k].count > 0)
            bits = (std::uint8_t) (bits | (1u << k));
    return bits;
}

} // namespace vemla::orvek
