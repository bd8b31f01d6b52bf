#pragma once

#include "db/adapter_registry.h"

// The three adapters every engine registers: date-times with their UTC flag
// (type id 18), date-times without it (16) and big integers (17).

class ZonedDateTimeAdapter final : public ValueAdapter
{
public:
    bool isExactType(const Value &value) const override;
    bool isInstance(const Value &value) const override; // a LocalDateTime is a date-time too
    void write(FrameWriter &writer, const Value &value) const override;
    Value read(FrameReader &reader) const override;
};

class LocalDateTimeAdapter final : public ValueAdapter
{
public:
    bool isExactType(const Value &value) const override;
    bool isInstance(const Value &value) const override;
    void write(FrameWriter &writer, const Value &value) const override;
    Value read(FrameReader &reader) const override;
};

class BigIntegerAdapter final : public ValueAdapter
{
public:
    bool isExactType(const Value &value) const override;
    bool isInstance(const Value &value) const override;
    void write(FrameWriter &writer, const Value &value) const override;
    Value read(FrameReader &reader) const override;
};
