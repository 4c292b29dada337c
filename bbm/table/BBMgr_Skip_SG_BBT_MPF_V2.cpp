// BBMgr_Skip_SG_BBT_MPF_V2: QMP partitions and the version-2 SG table with BCH codewords, the copy
// twice in each table block (pages 0-1 and 2-3), read back at power-up in table style.
#include "bbm/table/SgBbtScheme.h"

namespace {

constexpr SgBbtVariant kVariant{
    .file = "..\\BBMgr_Skip_SG_BBT_MPF_V2",
    .dtor_line = "BBMgr_Skip_SG_BBT_MPF_V2: dtor\n",
    .partitioned = true,
    .version = 2,
    .table_pages = 4,
    .read_back = true,
};

}  // namespace

class BBMgr_Skip_SG_BBT_MPF_V2 : public SgBbtScheme {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_V2(BBM_CTOR_PARAMS) : SgBbtScheme(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_SG_BBT_MPF_V2, p); }
};

BBM_REGISTER_SCHEME("Skip SG BBT MPF V2", 272, "..\\BBMgr_Skip_SG_BBT_MPF_V2", BBMgr_Skip_SG_BBT_MPF_V2::Construct)
