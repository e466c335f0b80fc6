// A value or an error, for fallible calls whose callers must look at the outcome.
#pragma once

#include <optional>
#include <utility>

template <class T, class E>
class [[nodiscard]] Result
{
public:
    // Stores a default-made E beside the value, so E must be default-constructible, and error() on
    // a success returns that default.
    static Result success(T value) { return Result(std::move(value), E {}); }
    static Result failure(E error) { return Result(std::nullopt, std::move(error)); }

    bool hasValue() const { return m_value.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Dereferences without a check: call hasValue() first, or use valueOr(), which copes with a
    // failure.
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T valueOr(T fallback) const { return m_value.value_or(std::move(fallback)); }
    const E &error() const { return m_error; }

    // Compares value and error together, so two failures are equal only when their errors are.
    bool operator==(const Result &) const = default;

private:
    Result(std::optional<T> value, E error)
        : m_value(std::move(value))
        , m_error(std::move(error))
    {
    }

    std::optional<T> m_value;
    E m_error;
};
