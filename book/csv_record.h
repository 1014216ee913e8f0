#pragma once
// One record of a CSV file: its fields in order. A record is one allocation however many
// fields it has, its fields' ends first and their texts after them end to end, because a
// 20,000-row book read as a string per field spends more on the heap than on its text.
// A field reads as a view into its record, valid until the record changes; the view is
// const, so that assigning to it, which would change nothing, does not compile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class csv_record {
  public:
    class iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;

        iterator() = default;
        iterator(const csv_record* record, std::size_t at) : record_(record), at_(at) {}
        const std::string_view operator*() const { return (*record_)[at_]; }
        const std::string_view operator[](difference_type n) const { return *(*this + n); }
        iterator& operator++() { return *this += 1; }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        iterator& operator--() { return *this -= 1; }
        iterator operator--(int) {
            iterator was = *this;
            --*this;
            return was;
        }
        iterator& operator+=(difference_type n) {
            at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
            return *this;
        }
        iterator& operator-=(difference_type n) { return *this += -n; }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

      private:
        const csv_record* record_ = nullptr;
        std::size_t at_ = 0;
    };
    using const_iterator = iterator;
    using value_type = std::string_view;

    csv_record() = default;
    // count empty fields.
    explicit csv_record(std::size_t count);
    csv_record(std::initializer_list<std::string_view> fields);
    // From the fields' texts end to end and where each ends in them.
    csv_record(std::span<const std::uint32_t> ends, std::string_view texts);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string_view operator[](std::size_t i) const {
        const char* texts = bytes_.data() + header_size();
        const std::uint32_t begin = i == 0 ? 0 : end_of(i - 1);
        return {texts + begin, end_of(i) - begin};
    }
    const std::string_view at(std::size_t i) const;
    const std::string_view front() const { return (*this)[0]; }
    const std::string_view back() const { return (*this)[count_ - 1]; }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }

    void set(std::size_t i, std::string_view text);
    void push_back(std::string_view text);
    // Adds text at the end of field i.
    void append(std::size_t i, std::string_view text);
    // Drops fields from the end, or adds empty ones.
    void resize(std::size_t count);

    friend bool operator==(const csv_record&, const csv_record&) = default;

  private:
    std::size_t header_size() const { return count_ * sizeof(std::uint32_t); }
    std::uint32_t end_of(std::size_t i) const {
        std::uint32_t end;
        std::memcpy(&end, bytes_.data() + i * sizeof end, sizeof end);
        return end;
    }
    void set_end(std::size_t i, std::uint32_t end);

    std::string bytes_; // count_ fields' ends, then their texts
    std::uint32_t count_ = 0;
};

using csv_records = std::vector<csv_record>;
