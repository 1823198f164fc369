// Marker nodes, output lists and text buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stdpp/nodes.h"
#include "support.h"

namespace {

using stdpp_test::Heap;

// Ownership in both directions: string types copy the caller's text, so overwriting name
// afterwards leaves "spell" in the node, while a host node is taken over as it is and goes when
// the marker list is freed.
TEST(MarkerNodes, StringTypesOwnACopyAndFreeingAChainFreesWhatItOwns) {
  Heap h;
  MkList list;
  mk_InitList(&list);
  std::string name = "spell";
  ASSERT_EQ(mk_Append(&list, h.get(), MK_NAME, 1, 2, 3, 4, uintptr_t(name.c_str())), 0);
  name[0] = 'X';
  EXPECT_STREQ(list.head->str, "spell");
  ASSERT_EQ(mk_Append(&list, h.get(), MK_PAUSE, 0, 0, 5, 0, 300), 0);
  EXPECT_EQ(list.tail->value, 300u);
  // A type-1 node owns the host node it wraps, with that node's string.
  OmList host;
  // There is no om_FreeList for host. Its one node passes to the marker list below, so freeing it
  // here as well would free it twice, and host.head must not be used after mk_FreeList.
  om_InitList(&host);
  om_SetHeap(&host, h.get());
  ASSERT_EQ(om_Append(&host, OM_VOICE, 7, 1, uintptr_t("anna")), 0);
  ASSERT_EQ(mk_Append(&list, h.get(), MK_HOST, 7, 1, 9, 0, uintptr_t(host.head)), 0);
  // Inserting behind the head gives the order name, word, pause, host.
  ASSERT_EQ(mk_InsertAfter(list.head, h.get(), MK_WORD, 0, 0, 3, 2, 0), 0);
  EXPECT_EQ(list.head->next->type, MK_WORD);
  EXPECT_EQ(list.head->next->next->type, MK_PAUSE);
  mk_FreeList(&list, h.get());
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(h.live(), 0u);
}

TEST(MarkerNodes, FailuresLeaveNothingAllocated) {
  Heap h;
  // Without a node to insert behind, the call reports -1 and keeps no block.
  EXPECT_EQ(mk_InsertAfter(nullptr, h.get(), MK_WORD, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(h.live(), 0u);
  MkList list;
  mk_InitList(&list);
  // The node, then its string: either failing leaves the list and the heap as they were.
  for (size_t n : {1, 2}) {
    // The count starts anew with this call: 1 hits the node's block, 2 lets that through and hits
    // the string's.
    h.failAt(n);
    EXPECT_EQ(mk_Append(&list, h.get(), MK_DOMAIN, 0, 0, 0, 0, uintptr_t("news")), -1);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(h.live(), 0u);
  }
  h.failAt(0);
}

TEST(OutputList, MaskAndValueWidthByType) {
  // A type that the mask leaves out is refused with -2 and adds no node. The kept column shows the
  // stored width: from 0x12345678 a domain end keeps 0x5678, a mark keeps all 32 bits, and a wait
  // cuts 0x10035 to 0x35.
  struct Case {
    uint32_t mask, type;
    uintptr_t value;
    int result;
    uintptr_t kept;
  } cases[] = {
      {STDPP_MASK_DEFAULT, OM_WORD, 48, -2, 0},
      {STDPP_MASK_WORDS, OM_WORD, 48, 0, 48},
      {STDPP_MASK_DEFAULT, OM_DOMAIN_END, 0x12345678, 0, 0x5678},
      {STDPP_MASK_DEFAULT, OM_MARK, 0x12345678, 0, 0x12345678},
      {STDPP_MASK_DEFAULT, OM_PAUSE, 0x00010002, 0, 0x00010002},
      {STDPP_MASK_DEFAULT, OM_WAIT, 0x10035, 0, 0x35},
      {0x0001, OM_BREAK, 0, -2, 0},
  };
  for (const Case& c : cases) {
    Heap h;
    OmList list;
    om_InitList(&list);
    om_SetHeap(&list, h.get());
    om_SetMask(&list, c.mask);
    EXPECT_EQ(om_Append(&list, c.type, 1, 2, c.value), c.result) << c.type;
    EXPECT_EQ(list.count, c.result == 0 ? 1u : 0u);
    // The list is new for each case, so it has a tail to look at only after a successful append.
    if (c.result == 0) {
      EXPECT_EQ(list.tail->value, c.kept) << c.type;
    }
    om_FreeList(&list);
    EXPECT_EQ(h.live(), 0u);
  }
}

TEST(OutputList, AttributesNeedTheirMaskBitAndAnchorsGoInFront) {
  Heap h;
  OmList list;
  om_InitList(&list);
  om_SetHeap(&list, h.get());
  // 0xFFEF lacks just bit 0x0010 of the low sixteen, and that is enough to refuse an attribute.
  om_SetMask(&list, 0xFFEF);
  EXPECT_EQ(om_AppendAttribute(&list, 0, 0, 0x00050010), -2);
  om_SetMask(&list, STDPP_MASK_DEFAULT);
  ASSERT_EQ(om_AppendAttribute(&list, 0, 0, 0x00050010), 0);
  EXPECT_EQ(list.tail->value, 0x00050010u);
  ASSERT_EQ(om_Append(&list, OM_NAME, 0, 0, uintptr_t("spell")), 0);
  // A new mask applies to later calls; the two nodes already stored stay, hence the count of 3
  // after the push.
  om_SetMask(&list, 0x0002);
  ASSERT_EQ(om_PushAnchor(&list, 4, 5, 0x0101), 0);
  EXPECT_EQ(list.head->type, OM_ANCHOR);
  EXPECT_EQ(list.count, 3u);
  EXPECT_STREQ(list.tail->str, "spell");
  om_FreeList(&list);
  EXPECT_EQ(h.live(), 0u);
}

TEST(TextBuffer, GrowsInStepsOf256UpToTheLargestCapacity) {
  Heap h;
  TextBuffer* b = tb_Create(h.get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(tb_IsEmpty(b));
  EXPECT_EQ(tb_Remaining(b), 0u);
  // 300 characters and the terminator need 301 bytes, which takes two steps of 256.
  std::string s300(300, 'a');
  ASSERT_EQ(tb_Append(b, s300.c_str()), 1);
  EXPECT_EQ(b->capacity, 512u);
  // This brings the text to 65280 characters, exactly 255 steps. The terminator needs one more
  // step, but 65536 is past the largest capacity, so it stops at 0xFFFF.
  std::string more(65280 - 300, 'b');
  ASSERT_EQ(tb_Append(b, more.c_str()), 1);
  EXPECT_EQ(b->capacity, 0xFFFFu);
  // 254 more characters fill the buffer: 65534 of text and one terminator. The next append must
  // return 0 and change nothing.
  std::string rest(65534 - 65280, 'c');
  ASSERT_EQ(tb_Append(b, rest.c_str()), 1);
  EXPECT_EQ(tb_Remaining(b), 65534u);
  EXPECT_EQ(tb_Append(b, "d"), 0);
  EXPECT_EQ(tb_Remaining(b), 65534u);
  EXPECT_EQ(b->data[65533], 'c');
  tb_Free(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(h.live(), 0u);
  EXPECT_EQ(tb_Create(nullptr), nullptr);
}

TEST(TextBuffer, ReadCompactAndAppendBuffer) {
  Heap h;
  TextBuffer* a = tb_Create(h.get());
  TextBuffer* b = tb_Create(h.get());
  ASSERT_EQ(tb_Append(a, "abc"), 1);
  char out[8] = {};
  // Asking for more than is unread gives what there is, here 3 of 5.
  EXPECT_EQ(tb_Read(a, out, 5), 3u);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_TRUE(tb_IsEmpty(a));
  ASSERT_EQ(tb_Append(a, "hello"), 1);   // compacts first
  EXPECT_EQ(a->readPos, 0u);
  // Taking "he" leaves "llo", so the append below must move the unread part alone and leave its
  // source empty.
  EXPECT_EQ(tb_Read(a, out, 2), 2u);
  ASSERT_EQ(tb_Append(b, "x"), 1);
  ASSERT_EQ(tb_AppendBuffer(b, a), 1);
  EXPECT_STREQ(b->data + b->readPos, "xllo");
  EXPECT_TRUE(tb_IsEmpty(a));
  tb_Free(&a);
  tb_Free(&b);
  EXPECT_EQ(h.live(), 0u);
}

TEST(TextBuffer, AFailedGrowthKeepsTheUnreadText) {
  Heap h;
  TextBuffer* b = tb_Create(h.get());
  ASSERT_EQ(tb_Append(b, "keep"), 1);
  std::string big(400, 'z');
  // 4 + 400 characters and the terminator need 405 bytes, more than the 256 held, so the append
  // has to grow and its first allocation fails. The old block must survive that.
  h.failAt(1);
  EXPECT_EQ(tb_Append(b, big.c_str()), 0);
  EXPECT_STREQ(b->data, "keep");
  EXPECT_EQ(b->capacity, 256u);
  tb_Free(&b);
  EXPECT_EQ(h.live(), 0u);
}

}  // namespace
