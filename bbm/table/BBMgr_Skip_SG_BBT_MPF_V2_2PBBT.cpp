// BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: as "Skip SG BBT MPF V2" with the copy in pages 0 and 1 of each
// table block only; pages 2 on come from the image.
#include "bbm/table/SgBbtScheme.h"

namespace {

constexpr SgBbtVariant kVariant{
    .file = "..\\BBMgr_Skip_SG_BBT_MPF_V2_2PBBT",
    .dtor_line = "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT: dtor\n",
    .partitioned = true,
    .version = 2,
    .table_pages = 2,
    .read_back = true,
};

}  // namespace

class BBMgr_Skip_SG_BBT_MPF_V2_2PBBT : public SgBbtScheme {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_V2_2PBBT(BBM_CTOR_PARAMS) : SgBbtScheme(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_Skip_SG_BBT_MPF_V2_2PBBT, p); }
};

BBM_REGISTER_SCHEME("Skip SG BBT MPF V2 2PBBT", 303, "..\\BBMgr_Skip_SG_BBT_MPF_V2_2PBBT", BBMgr_Skip_SG_BBT_MPF_V2_2PBBT::Construct)
