// BBMgr_SG_BBT: the image by the linear skip, a version-1 SG table (header and bitmap page, Hamming
// codes unless "Hardware ECC") per socket in its two highest good blocks.
#include "bbm/table/SgBbtScheme.h"

namespace {

constexpr SgBbtVariant kVariant{
    .file = "..\\BBMgr_Skip_SG_BBT",
    .dtor_line = "BBMgr_SG_BBT: dtor\n",
    .partitioned = false,
    .version = 1,
    .table_pages = 2,
    .read_back = false,
};

}  // namespace

class BBMgr_SG_BBT : public SgBbtScheme {
 public:
  explicit BBMgr_SG_BBT(BBM_CTOR_PARAMS) : SgBbtScheme(BBM_CTOR_ARGS, kVariant) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBM_CONSTRUCT(BBMgr_SG_BBT, p); }
};

BBM_REGISTER_SCHEME("Skip_SG_BBT", 227, "..\\BBMgr_Skip_SG_BBT", BBMgr_SG_BBT::Construct)
