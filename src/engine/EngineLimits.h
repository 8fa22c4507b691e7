#pragma once
// Fixed capacities of the engine: everything is sized by these at construction and never grows.

namespace vemla::orvek
{

inline constexpr int maxModuleSlots = 64;
inline constexpr int maxCables = 256;
inline constexpr int maxPortsPerDirection = 38;
inline constexpr int maxChannels = 16;
inline constexpr int samplesPerModule = 8;
inline constexpr int engineHostControlCount = 64;
inline constexpr int numSequencerBanks = 4;
inline constexpr int numMidiVoices = 16;
inline constexpr int maxMidiEventsPerBlock = 512;

inline constexpr double minEngineSampleRate = 8000.0;
inline constexpr double maxEngineSampleRate = 384000.0;

// Every connected input is held to this range; the host side to hostSignalLimit.
inline constexpr float inputVoltageLimit = 20.0f;
inline constexpr float hostSignalLimit = 8.0f;

} // namespace vemla::orvek
