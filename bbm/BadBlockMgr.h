// BadBlockMgr: the interface every bad-block-management scheme implements, with its default
// operations, the scheme registry and the per-socket bad-block lists.
//
// StdNand holds one scheme object, built through the registry (Construct), and drives it only
// through the virtual operations below, in this slot order. A scheme decides per socket which
// physical block holds a logical block of the image, how many blocks can be programmed or
// read, how many bus words of each page are sent and what data each page carries.
//
// A scheme file is short:
//
//   class BBMgr_Foo : public BBMgr_Skip {
//    public:
//     BBMgr_Foo(BBM_CTOR_PARAMS) : BBMgr_Skip(BBM_CTOR_ARGS) {}
//     ~BBMgr_Foo() override;
//     static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Foo, p); }
//     ...
//   };
//   BBM_REGISTER_SCHEME("Foo style", 123, "..\\BBMgr_Foo", BBMgr_Foo::Construct)
//
// A registration-only file (an alias) holds the BBM_REGISTER_SCHEME line alone, naming another
// file's construct function under its own display name, id and file name text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/ImagePageInfo.h"
#include "host/ProgAPI.h"

// Result of BB_QueryStyle: how bad-block detection works for the scheme.
enum BBMARK_STYLE_E {
  BBMARK_DEFAULT = 0,    // the device's factory marks are read
  BBMARK_PAGECHECK = 1,  // the scheme names pages to read per block and judges them
  BBMARK_TABLE = 2,      // the scheme names table pages and builds the bad-block information
};

class BadBlockMgr {
 public:
  // The 13 values StdNand hands to a scheme's constructor, in this order.
  struct BB_SCHEME_PARAMS {
    std::uint32_t dev_blocks;       // blocks of the device
    std::uint32_t img_blocks;       // blocks of image data
    std::uint32_t pages_per_blk;    // pages per block
    std::uint32_t blk_bad_max;      // most bad blocks a socket may have
    std::uint32_t page_size;        // main-area words per page
    std::uint32_t spare_size;       // spare-area words per page
    FlashProgAPI* api_p;            // host interface
    std::uint8_t data_width;        // bus width in bits, 8 or 16
    std::uint32_t die_avail_start;  // start of the area available on the die
    std::uint32_t die_data_start;   // start of the die's share of the user data
    std::uint32_t die_avail_end;    // end of the area available on the die
    std::uint32_t die_data_end;     // end of the die's share of the user data
    std::uint32_t dev_size_max;     // most user-data bytes of the device; 0 = no die split
  };

  // One entry of a socket's bad-block list.
  struct BadBlkTable {
    std::uint32_t bad_blk_num;  // the bad block
    std::uint32_t bad_blk_aux;  // 0 from the base; remapping schemes keep a replacement here
  };

  enum DATA_MODE_E {
    DATA_MODE_COMMON = 0,   // data[0] serves all four sockets
    DATA_MODE_PER_DUT = 1,  // one buffer per socket; null = that socket gets no data
  };

  enum BB_SUPPORT_QUERY_E {
    BB_QUERY_NAME = 0,
    BB_QUERY_UNIQUE_ID = 1,
    BB_QUERY_FILE_NAME = 2,
    BB_QUERY_CONSTRUCTOR = 3,
  };

  // Tag of the aligned-pool operator new.
  enum ALIGNED_BUF_E { ALIGNED_BUF = 1 };

  // Value of the special feature "Spare area"; the base only logs it.
  enum SPARE_AREA_TYPE_E {
    SPARE_AREA_UNUSED = 0,
    SPARE_AREA_ENABLED = 1,
    SPARE_AREA_ECC = 2,
    SPARE_AREA_ECC_LINUX = 3,
    SPARE_AREA_UPDATE_ECC_FIELD = 4,
    SPARE_AREA_ECC_IMX31 = 5,
  };

  // How the linear skip treats a socket whose result lies past the device.
  enum SKIP_RANGE_CHECK_E {
    SKIP_CHECK_ALL_SOCKETS = 0,     // error 40 for any socket
    SKIP_CHECK_ACTIVE_SOCKETS = 1,  // error 40 for active sockets; others keep the value
    SKIP_CHECK_NONE = 2,            // every socket keeps its value
  };

  using BBSchemeCtr = BadBlockMgr* (*)(BB_SCHEME_PARAMS*);
  using BBSchemeQuery = bool (*)(BB_SUPPORT_QUERY_E, void**);

  static constexpr int MAX_SOCKET_NUM = 4;
  static constexpr int BBQ_ENTRIES_MAX = 256;
  static constexpr int EVTLOG_LINE_MAX = 85;  // longest line MgrLogMsg hands to the event log
  static constexpr int SCHEME_KEY_MAX = 100;  // the key text of Construct, terminator included

  // Special-feature keys shared by the base and the schemes.
  static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
  static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
  static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
  static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
  static constexpr const char* m_spec_func_spare_area_type = "Spare area";
  static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
  static constexpr const char* m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

  // File name text of the base's raises.
  static constexpr const char* FILE_NAME = "..\\BadBlockMgr";

  BadBlockMgr(std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk,
              std::uint32_t blk_bad_max, std::uint32_t page_size, std::uint32_t spare_size,
              FlashProgAPI* api_p, std::uint8_t data_width, std::uint32_t die_avail_start,
              std::uint32_t die_data_start, std::uint32_t die_avail_end, std::uint32_t die_data_end,
              std::uint32_t dev_size_max, std::uint32_t bb_mark_offset);
  BadBlockMgr(const BadBlockMgr&) = delete;
  BadBlockMgr& operator=(const BadBlockMgr&) = delete;

  // ---- virtual operations, in slot order ----
  virtual void Initialize();
  virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) = 0;
  virtual std::uint32_t NumBlocksProgGet() = 0;
  virtual std::uint32_t NumBlocksReadGet() = 0;
  virtual std::uint32_t NumWordsProgPerPageGet(std::uint32_t block, std::uint32_t page);
  virtual std::uint32_t NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page);
  virtual void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                           ImagePageInfo& info);
  virtual void PageDataGetRead(std::uint32_t block, std::uint32_t page, unsigned char*& data, ImagePageInfo& info);
  virtual bool ReportBadBlock(unsigned short socketMask, std::uint32_t block);
  virtual bool ReportBackBadBlock(unsigned char* blockMasks);
  virtual void NewDevicesNotify();
  virtual bool BadBlocksReadNotify();
  virtual void NewImageDataNotify();
  virtual std::uint32_t GetBadBlockMarkOffset();
  virtual void PostBadBlockInfo();
  virtual int GetBlocksToMarkBad(int* count, std::uint32_t** blocks, unsigned char* masks, int* more);
  virtual void CleanUpGetBlocksToMarkBad(int* count, std::uint32_t** blocks);
  virtual int FillBadBlocksWithZeros();
  virtual int EraseBadBlockBeforeFillWithZeros();
  virtual bool HasSpecialBBmark();
  virtual unsigned short* GetSpecialBBmark();
  virtual int GetNumBlocksPreProg();
  virtual int GetPreProgBlock(std::uint32_t index, std::uint32_t* block);
  virtual void BlockNumTranslate_Skip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);
  virtual void BBMgr_SwapEndian(unsigned char* src, std::uint32_t bytes, unsigned char* dst, unsigned char bits);
  virtual bool BBMDisturbBlankCheck();
  virtual void BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, std::uint32_t words, unsigned char bits);
  virtual int BB_QueryStyle();
  virtual bool BB_InitialHandleBBMark();
  virtual bool BB_MarkQueryPage(int index, int block, int& page, unsigned short* compareData,
                                unsigned short* compareMask);
  virtual int BB_MarkAnalyzePageResult(int index, int block, unsigned short* mismatch);
  virtual int BB_MarkGetNumPages(int block);
  virtual bool BB_TableQueryPage(int index, int& block, int& page);
  virtual bool BB_TableAnalyzeResult(int index, unsigned short** pages);
  virtual int BB_TableGetNumPages();
  virtual bool BB_GetBadBlockInfo(unsigned char* blockMasks);
  virtual int GetPIValue(std::uint32_t* value, std::uint32_t key);
  virtual int QueryExpOnChipECCState(int block);
  virtual bool NeedBBMStyleErase();
  virtual int ErrorBitsAllowedPerPage(int page);
  virtual int ErrorBitsAllowedPerSector(int sector);
  virtual int TotallyErrorBitsAllowedInBlock(int block);
  virtual ~BadBlockMgr();

  // ---- object placement: schemes live in the service layer's aligned buffer pool ----
  static void* operator new(std::size_t size, ALIGNED_BUF_E);
  // Gives the buffer back when a constructor raises (the pool is last in, first out).
  static void operator delete(void* p, ALIGNED_BUF_E) noexcept;
  // The pool's release, so that a delete of a scheme never reaches the free store.
  static void operator delete(void* p) noexcept;
  // Runs the virtual destructor, then returns the object's pool buffer.
  void DeleteObj();

  // ---- registry ----
  static int AddBBScheme(BBSchemeQuery query);
  static int GetAllBBSchemes();
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* key);
  static bool GetBBSchemeCallBack(int id, BBSchemeQuery* out);
  static bool BBSchemeGetName(BBSchemeQuery query, const char** name);
  static bool BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
  // The body of every file's QueryBBScheme: answers queries 0 to 3 from the file's statics.
  static bool SchemeQueryAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name, std::uintptr_t id,
                                const char* file, BBSchemeCtr ctor);
  static int NumBBSchemesGet() { return iNumBBQEntries; }
  static BBSchemeQuery BBSchemeQueryGet(int index);

  // ---- shared services of the schemes ----
  static std::uint32_t SocketNumChange(std::uint32_t socket) { return 5 - socket; }
  // Reads a required numeric special feature; 553 "Missing parameter: %s" (caller's line and
  // file) when the job does not set it.
  void SFValueGetPrivate(const char* key, std::uint32_t* value, unsigned short line, const char* file);
  // Writes a long text to the event log in lines of at most EVTLOG_LINE_MAX characters, cut
  // after commas.
  void MgrLogMsg(const char* text, int bufLen);
  std::uint32_t GetBadBlockTable(std::uint32_t socket, std::uint32_t** table);
  // A walk over every programmable block (the blank check) sets this: where the linear skip
  // runs past the device on a socket, that socket has no such block and takes no part in it
  // (0xFFFFFFFF), instead of error 40.
  void PastDeviceLeftOutSet(bool on) { m_past_device_left_out = on ? 1 : 0; }
  void UserDataSizeCheck(std::uint32_t maxBytes);

 protected:
  // Raises a job error through the host (m_api_p); without a host it goes to the service layer,
  // which only logs it and returns.
  void ErrorRaise(std::uint32_t code, unsigned short line, const char* file, const char* msg = nullptr) const;
  void ErrorRaiseF(std::uint32_t code, unsigned short line, const char* file, const char* fmt, ...) const
      __attribute__((format(printf, 5, 6)));
  // The linear skip behind BlockNumTranslate_Skip and the skip schemes' translations: per
  // socket the smallest p with p = logical + (listed bad blocks in start..p). Sockets past the
  // device are treated as `check` says; a raise names `file` and `line`.
  void LinearSkip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start, SKIP_RANGE_CHECK_E check,
                  const char* file, unsigned short line);
  // Number of socket i's listed bad blocks b with lower <= b <= upper.
  std::uint32_t ListedBadBlocksIn(int socket, std::uint64_t lower, std::uint64_t upper) const;
  // The copy behind BBTable_Flexmemcpy, raising 553 `msg` with `file` for a width other than 8
  // or 16 bits (schemes with their own copy of it name their own file and text).
  void FlexCopy(unsigned char* dst, const unsigned char* src, std::uint32_t words, unsigned char bits,
                const char* file, const char* msg);
  // The checks of the base BadBlocksReadNotify, per socket: more listed blocks than
  // m_blk_bad_max (the list is cut to it), a bad block 0 when `block0_fails`, or a bad block
  // other than 0 in the required-good area: an event-log line and a failure report. True when
  // the host answered one of them with 0.
  bool BadBlocksListCheck(bool block0_fails);
  // The default page source (the base PageDataGet), for schemes that wrap it.
  void DefaultPageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                          ImagePageInfo& info);

 public:
  // ---- data, in declaration order ----
  std::uint32_t m_dev_blocks;
  std::uint32_t m_img_blocks;
  std::uint32_t m_die_avail_start;
  std::uint32_t m_die_data_start;
  std::uint32_t m_dev_size_max;
  std::uint32_t m_die_avail_end;
  std::uint32_t m_die_data_end;
  std::uint32_t m_pages_per_blk;
  std::uint32_t m_page_size;          // main words
  std::uint32_t m_mainarea_sz;        // main words again
  std::uint32_t m_spare_sz;           // spare words
  std::uint32_t m_page_sz;            // main plus spare words
  std::uint32_t m_mainarea_sz_bytes;
  std::uint32_t m_spare_sz_bytes;
  std::uint32_t m_page_sz_bytes;
  std::uint32_t m_page_size_bytes;    // page stride of the default page source
  std::uint32_t m_dev_word_size;      // bytes per bus word
  std::uint32_t m_dev_width_bits;
  std::uint32_t m_prog_spare;         // 1 after Initialize: spare words go with each page
  std::uint32_t m_blk_bad_max;
  std::uint32_t m_needed_good_blk_start;
  std::uint32_t m_needed_good_blk_size;
  std::uint8_t m_is_initialized;
  // 1 while a whole-device walk runs (PastDeviceLeftOutSet): the linear skip leaves a socket
  // out of a block past its device instead of raising.
  std::uint8_t m_past_device_left_out;
  FlashProgAPI* m_api_p;
  BadBlkTable* m_bb_table_p[MAX_SOCKET_NUM];
  std::uint32_t* m_bb_table_out_p;
  std::uint32_t m_bb_listed[MAX_SOCKET_NUM];
  std::uint32_t m_bb_found[MAX_SOCKET_NUM];
  std::uint32_t m_bb_mark_offset;
  std::uint32_t m_post_info_calls;
  // Entries allocated per list (and in the output buffer); bounds every list access, whatever
  // a scheme later does to m_blk_bad_max.
  std::uint32_t m_bb_table_entries;

 private:
  void ListsFree();

  // The registry: filled by the files' static initialisers before the main process runs, in
  // link order; kept for the life of the module. Zero-initialised data, so that the order of
  // the static initialisers across files does not matter.
  static BBSchemeQuery BBQ_Ptrs[BBQ_ENTRIES_MAX];
  static int iNumBBQEntries;
};

// The constructor parameter list every scheme repeats, and the matching argument list.
#define BBM_CTOR_PARAMS                                                                                    \
  std::uint32_t dev_blocks, std::uint32_t img_blocks, std::uint32_t pages_per_blk, std::uint32_t blk_bad_max, \
      std::uint32_t page_size, std::uint32_t spare_size, FlashProgAPI *api_p, std::uint8_t data_width,        \
      std::uint32_t die_avail_start, std::uint32_t die_data_start, std::uint32_t die_avail_end,               \
      std::uint32_t die_data_end, std::uint32_t dev_size_max, std::uint32_t bb_mark_offset
#define BBM_CTOR_ARGS                                                                                     \
  dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size, api_p, data_width,              \
      die_avail_start, die_data_start, die_avail_end, die_data_end, dev_size_max, bb_mark_offset

// A construct function's body: the object in the aligned pool, built from the 13 parameter
// fields in order and mark offset 0.
#define BBM_CONSTRUCT(Class, p)                                                                       \
  (new (BadBlockMgr::ALIGNED_BUF) Class((p)->dev_blocks, (p)->img_blocks, (p)->pages_per_blk,         \
                                        (p)->blk_bad_max, (p)->page_size, (p)->spare_size, (p)->api_p, \
                                        (p)->data_width, (p)->die_avail_start, (p)->die_data_start,    \
                                        (p)->die_avail_end, (p)->die_data_end, (p)->dev_size_max, 0))

// A scheme file's registration: the four file statics, the file's QueryBBScheme and the static
// initialiser that registers it (its result kept in _BBDummy). One per file, at file scope.
#define BBM_REGISTER_SCHEME(name, id, fileName, ctor)                                                      \
  static const char* const _BBSchemeName = (name);                                                        \
  static const std::uintptr_t _BBUniqueID = (id);                                                         \
  static const char* const _BBFileName = (fileName);                                                      \
  static const BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = (ctor);                                         \
  static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {                       \
    return BadBlockMgr::SchemeQueryAnswer(query, answer, _BBSchemeName, _BBUniqueID, _BBFileName,          \
                                          _fpBBSchemeCtr);                                                 \
  }                                                                                                        \
  [[maybe_unused]] static const int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
