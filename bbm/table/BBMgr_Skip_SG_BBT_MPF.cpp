// BBMgr_SG_BBT_MPF: up to 16 QMP partitions, only their data blocks and the two table blocks
// programmed, the version-1 SG table.
#include "bbm/table/SgBbtScheme.h"

namespace {

constexpr SgBbtVariant kVariant{
    .file = "..\\BBMgr_Skip_SG_BBT_MPF",
    .dtor_line = "BBMgr_SG_BBT_MPF: dtor\n",
    .partitioned = true,
    .version = 1,
    .table_pages = 2,
    .read_back = false,
};

}  // namespace

class BBMgr_SG_BBT_MPF : public SgBbtScheme {
 public:
  explicit BBMgr_SG_BBT_MPF(BBM_CTOR_PARAMS) : SgBbtScheme(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SG_BBT_MPF, p); }
};

BBM_REGISTER_SCHEME("Skip_SG_BBT_MPF", 244, "..\\BBMgr_Skip_SG_BBT_MPF", BBMgr_SG_BBT_MPF::Construct)
