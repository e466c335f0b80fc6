// Zero pages given back: only whole pages holding nothing but zeros leave memory, the bytes read
// the same afterwards, and a page written again is the writer's as before.
#include "platform/ProcessMemory.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

const std::size_t kPage = std::size_t(sysconf(_SC_PAGESIZE));

// Private anonymous pages, as the allocator hands out for a large picture.
class Pages
{
public:
    explicit Pages(std::size_t count)
        : m_size(count * kPage)
        , m_data(static_cast<unsigned char *>(
              mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~Pages() { munmap(m_data, m_size); }
    Pages(const Pages &) = delete;
    Pages &operator=(const Pages &) = delete;

    unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Which pages are in memory, one letter a page: "r" resident, "-" not.
    std::string residency() const
    {
        std::vector<unsigned char> flags(m_size / kPage);
        mincore(m_data, m_size, flags.data());
        std::string text;
        for (const unsigned char flag : flags)
            text += (flag & 1) ? 'r' : '-';
        return text;
    }

private:
    std::size_t m_size;
    unsigned char *m_data;
};

} // namespace

TEST(ProcessMemory, GivesBackOnlyWholePagesOfZerosAndKeepsEveryByte)
{
    struct Case
    {
        const char *name;
        std::string written; // per page: '0' all zeros, 'x' a byte set near its start, 'e' its last byte
        std::size_t skip; // bytes left out at the start of the range given
        std::size_t shortBy; // bytes left out at its end
        std::string resident; // what stays in memory
    };
    const std::vector<Case> cases = {
        {"all zeros", "0000", 0, 0, "----"},
        {"none zero", "xxxx", 0, 0, "rrrr"},
        {"mixed runs", "0x00x0", 0, 0, "-r--r-"},
        {"a byte at a page's end", "0e0", 0, 0, "-r-"},
        // A page only partly inside the range may hold another's bytes: it stays.
        {"unaligned start", "000", 1, 0, "r--"},
        {"unaligned end", "000", 0, 1, "--r"},
        {"less than a page", "0", 10, 10, "r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pages pages(c.written.size());
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            std::memset(pages.data() + i * kPage, 0, kPage);
            if (c.written[i] != '0')
                pages.data()[i * kPage + (c.written[i] == 'e' ? kPage - 1 : 7)] = 0x5a;
        }
        const std::vector<unsigned char> before(pages.data(), pages.data() + pages.size());
        ASSERT_EQ(pages.residency(), std::string(c.written.size(), 'r'));

        const std::size_t returned
            = ProcessMemory::returnZeroPages(pages.data() + c.skip, pages.size() - c.skip - c.shortBy);

        EXPECT_EQ(pages.residency(), c.resident);
        EXPECT_EQ(returned, std::size_t(std::count(c.resident.begin(), c.resident.end(), '-')) * kPage);
        EXPECT_EQ(std::memcmp(before.data(), pages.data(), pages.size()), 0);
    }
}

TEST(ProcessMemory, APageGivenBackTakesWritesAgain)
{
    Pages pages(2);
    std::memset(pages.data(), 0, pages.size());
    ASSERT_EQ(ProcessMemory::returnZeroPages(pages.data(), pages.size()), pages.size());
    pages.data()[kPage + 3] = 9;
    EXPECT_EQ(pages.residency(), "-r");
    EXPECT_EQ(pages.data()[kPage + 3], 9);
    EXPECT_EQ(ProcessMemory::returnZeroPages(nullptr, pages.size()), 0u);
}
