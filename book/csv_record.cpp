#include "book/csv_record.h"

#include <stdexcept>

namespace {

std::uint32_t text_size(std::size_t size) {
    if (size > UINT32_MAX)
        throw std::length_error("csv_record: a record over 4 GB");
    return static_cast<std::uint32_t>(size);
}

template <class Fields> std::string record_bytes(const Fields& fields) {
    std::size_t texts = 0;
    for (const auto& field : fields)
        texts += field.size();
    std::string bytes(fields.size() * sizeof(std::uint32_t), '\0');
    bytes.reserve(bytes.size() + texts);
    std::size_t end = 0;
    std::size_t i = 0;
    for (const auto& field : fields) {
        end += field.size();
        const std::uint32_t end32 = text_size(end);
        std::memcpy(bytes.data() + i++ * sizeof end32, &end32, sizeof end32);
    }
    for (const auto& field : fields)
        bytes.append(field);
    return bytes;
}

} // namespace

csv_record::csv_record(std::size_t count) {
    resize(count);
}

csv_record::csv_record(std::initializer_list<std::string_view> fields)
    : bytes_(record_bytes(fields)), count_(text_size(fields.size())) {}

csv_record::csv_record(std::span<const std::uint32_t> ends, std::string_view texts)
    : count_(text_size(ends.size())) {
    bytes_.reserve(header_size() + texts.size());
    bytes_.append(reinterpret_cast<const char*>(ends.data()), ends.size_bytes());
    bytes_.append(texts);
}

const std::string_view csv_record::at(std::size_t i) const {
    if (i >= count_)
        throw std::out_of_range("csv_record: no field " + std::to_string(i));
    return (*this)[i];
}

void csv_record::set_end(std::size_t i, std::uint32_t end) {
    std::memcpy(bytes_.data() + i * sizeof end, &end, sizeof end);
}

void csv_record::set(std::size_t i, std::string_view text) {
    const std::string_view old = (*this)[i];
    const auto begin = static_cast<std::size_t>(old.data() - bytes_.data());
    const std::size_t old_size = old.size();
    bytes_.replace(begin, old_size, text);
    for (std::size_t j = i; j < count_; ++j)
        set_end(j, text_size(end_of(j) - old_size + text.size()));
}

void csv_record::append(std::size_t i, std::string_view text) {
    const std::size_t at = header_size() + end_of(i);
    bytes_.insert(at, text);
    for (std::size_t j = i; j < count_; ++j)
        set_end(j, text_size(end_of(j) + text.size()));
}

void csv_record::push_back(std::string_view text) {
    if (text.data() >= bytes_.data() && text.data() < bytes_.data() + bytes_.size()) {
        push_back(std::string(text)); // a field of this record: the insert below moves it
        return;
    }
    const std::uint32_t end = text_size((count_ == 0 ? 0 : end_of(count_ - 1)) + text.size());
    bytes_.insert(header_size(), reinterpret_cast<const char*>(&end), sizeof end);
    ++count_;
    bytes_.append(text);
}

void csv_record::resize(std::size_t count) {
    if (count <= count_) {
        const std::uint32_t texts_end = count == 0 ? 0 : end_of(count - 1);
        bytes_.erase(count * sizeof(std::uint32_t), header_size() - count * sizeof(std::uint32_t));
        count_ = text_size(count);
        bytes_.resize(header_size() + texts_end);
        return;
    }
    const std::uint32_t texts_end = count_ == 0 ? 0 : end_of(count_ - 1);
    const std::size_t added = count - count_;
    bytes_.insert(header_size(), added * sizeof texts_end, '\0');
    const std::size_t was = count_;
    count_ = text_size(count);
    for (std::size_t j = was; j < count_; ++j)
        set_end(j, texts_end);
}
