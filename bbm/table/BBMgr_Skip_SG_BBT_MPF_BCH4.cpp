// BBMgr_Skip_SG_BBT_MPF_BCH4: the partitions, maps and checks of "Skip SG BBT MPF V2" without a
// table: every page from the image, the factory marks at power-up, the table blocks not selected.
#include "bbm/table/SgBbtScheme.h"

namespace {

constexpr SgBbtVariant kVariant{
    .file = "..\\BBMgr_Skip_SG_BBT_MPF_BCH4",
    .dtor_line = "BBMgr_Skip_SG_BBT_MPF_BCH4: dtor\n",
    .partitioned = true,
    .version = 2,
    .table_pages = 0,
    .read_back = false,
};

}  // namespace

class BBMgr_Skip_SG_BBT_MPF_BCH4 : public SgBbtScheme {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_BCH4(BBM_CTOR_PARAMS) : SgBbtScheme(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_SG_BBT_MPF_BCH4, p); }
};

BBM_REGISTER_SCHEME("Skip SG BBT MPF BCH4", 309, "..\\BBMgr_Skip_SG_BBT_MPF_BCH4", BBMgr_Skip_SG_BBT_MPF_BCH4::Construct)
