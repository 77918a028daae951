// Unit properties of the start window, read and written by unit name.
#pragma once

#include <cstdint>

#include "runtime/text.h"
#include "ui/start_window.h"

using UnitProperty = ui::Property;

// A write takes effect at once. A unit without that property is a fatal
// run-time error, as in the host runtime.
void SetUnitProperty(const TextValue& unit, UnitProperty property, int32_t value);
void SetUnitProperty(const TextValue& unit, UnitProperty property, const TextValue& value);
void SetUnitProperty(const TextValue& unit, UnitProperty property, const char* value);
int32_t GetUnitPropertyInt(const TextValue& unit, UnitProperty property);
// A fresh copy of the text.
TextValue GetUnitPropertyText(const TextValue& unit, UnitProperty property);

// Raises an event of a unit as the kit would (the zip unit's UnzipProgress).
void RaiseUnitEvent(const TextValue& unit, ui::Event event, int32_t argument);
