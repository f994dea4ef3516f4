// The slice pick details: registration, a zeroed start, and copies that
// keep their class. Filled details are checked through real picks in
// the slice node tests.

#include <memory>
#include <new>

#include <gtest/gtest.h>

#include <DarezoZid/details/SoObliqueSliceDetail.h>
#include <DarezoZid/details/SoOrthoSliceDetail.h>

namespace {

template <class Detail>
void
expectZeroed(const Detail & detail)
{
  EXPECT_EQ(detail.getValueObjectPos(), SbVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(detail.getValueDataPos(), SbVec3s(0, 0, 0));
  EXPECT_EQ(detail.getValue(), 0u);
}

// A detail built on memory filled with a non-zero pattern first, so
// that a member the constructor leaves unset shows as non-zero.
template <class Detail>
class DetailOnDirtyMemory {
public:
  DetailOnDirtyMemory(void)
  {
    // Through volatile: the pattern must not be dropped as a dead store.
    volatile unsigned char * bytes = this->storage;
    for (size_t i = 0; i < sizeof(this->storage); i++) bytes[i] = 0xA5;
    this->detail = new (this->storage) Detail;
  }
  ~DetailOnDirtyMemory() { this->detail->~Detail(); }
  DetailOnDirtyMemory(const DetailOnDirtyMemory &) = delete;
  DetailOnDirtyMemory & operator=(const DetailOnDirtyMemory &) = delete;

  Detail & get(void) { return *this->detail; }

private:
  alignas(Detail) unsigned char storage[sizeof(Detail)];
  Detail * detail;
};

template <class Detail>
void
expectRegisteredAndCopyable(const char * name)
{
  const SoType type = SoType::fromName(name);
  ASSERT_NE(type, SoType::badType());
  EXPECT_EQ(type, Detail::getClassTypeId());
  EXPECT_EQ(type.getParent(), SoDetail::getClassTypeId());

  DetailOnDirtyMemory<Detail> built;
  const Detail & detail = built.get();
  EXPECT_EQ(detail.getTypeId(), type);
  expectZeroed(detail);

  std::unique_ptr<SoDetail> copy(detail.copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getTypeId(), type);
  expectZeroed(*static_cast<Detail *>(copy.get()));
}

} // namespace

TEST(SliceDetail, OrthoSliceDetailIsRegisteredStartsZeroedAndCopiesAsItself)
{
  expectRegisteredAndCopyable<SoOrthoSliceDetail>("SoOrthoSliceDetail");
}

TEST(SliceDetail, ObliqueSliceDetailIsRegisteredStartsZeroedAndCopiesAsItself)
{
  expectRegisteredAndCopyable<SoObliqueSliceDetail>("SoObliqueSliceDetail");
}
