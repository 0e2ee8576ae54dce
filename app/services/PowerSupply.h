#pragma once
// Battery charge and machine serial number from sysfs.

#include <optional>
#include <string>

namespace stage2d {

// The charge of the machine's batteries as a fraction: every power supply of
// type "Battery" under `powerSupplyFolder` whose "present" file is not "0" (a
// missing file counts as present), in name order, gives energy_now/energy_full,
// else charge_now/charge_full, else capacity/100; the last readable one wins.
// 1 when there is none (a desktop machine on mains).
float batteryLevel(const std::string& powerSupplyFolder = "/sys/class/power_supply");

// The machine's serial number (DMI product serial), trimmed; none when the file
// is missing, unreadable (it is root's only on many systems) or empty.
std::optional<std::string> machineSerialNumber(const std::string& serialFile = "/sys/class/dmi/id/product_serial");

}  // namespace stage2d
