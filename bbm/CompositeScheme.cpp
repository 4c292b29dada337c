// The composite schemes' shared construction of an inner scheme by unique id, and the map-page tag.
#include "bbm/CompositeScheme.h"

#include <cstdio>
#include <cstdlib>

#include "frame/AlgorithmTypes.h"
#include "frame/LM_Phapi.h"

namespace composite {
namespace {

void Raise(FlashProgAPI* api, unsigned short line, const char* file, const char* msg) {
  if (api != nullptr) api->ExceptionRaise(ERR_SETTING, line, file, msg);
  ExcErrorMsg(ERR_SETTING, line, file, msg);
}

}  // namespace

BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* params, int uniqueId, const char* file) {
  FlashProgAPI* api = params->api_p;
  BadBlockMgr::BBSchemeQuery query = nullptr;
  if (!BadBlockMgr::GetBBSchemeCallBack(uniqueId, &query)) {
    char msg[48];
    std::snprintf(msg, sizeof msg, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(uniqueId));
    Raise(api, __LINE__, file, msg);
    return nullptr;
  }
  const char* name = nullptr;
  if (!BadBlockMgr::BBSchemeGetName(query, &name)) {
    Raise(api, __LINE__, file, "Error, BBM not contructed");
    return nullptr;
  }
  char line[BadBlockMgr::EVTLOG_LINE_MAX + 32];
  std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
  if (api != nullptr) api->EvtLogWrite(line);
  BadBlockMgr* scheme = nullptr;
  if (!BadBlockMgr::BBSchemeContruct(query, params, &scheme) || scheme == nullptr) {
    Raise(api, __LINE__, file, "Error, BBM not contructed");
    return nullptr;
  }
  return scheme;
}

void InnerPair::Build(BadBlockMgr::BB_SCHEME_PARAMS params, int front_id, int fx_id, BlockOffsetHostApi& fx_api,
                      std::uint32_t fx_offset, std::uint32_t outside) {
  if (front == nullptr) front = Construct(&params, front_id, file);
  if (fx == nullptr) {
    fx_api.Set(params.api_p, fx_offset);
    params.dev_blocks -= outside;
    params.img_blocks -= outside;
    params.api_p = &fx_api;
    fx = Construct(&params, fx_id, file);
  }
}

bool InnerPair::Start() {
  if (front == nullptr) {
    Raise(api, __LINE__, file, front_missing);
    return false;
  }
  front->Initialize();
  front->NewImageDataNotify();
  if (fx == nullptr) {
    Raise(api, __LINE__, file, "FX41 not contructed");
    return false;
  }
  fx->Initialize();
  fx->NewImageDataNotify();
  return true;
}

bool InnerPair::Check() const {
  if (front == nullptr) {
    Raise(api, __LINE__, file, front_missing);
    return false;
  }
  if (fx == nullptr) {
    Raise(api, __LINE__, file, "FX41 not contructed");
    return false;
  }
  return true;
}

void InnerPair::NewDevicesNotify() {
  if (front != nullptr) front->NewDevicesNotify();
  if (fx != nullptr) fx->NewDevicesNotify();
}

bool InnerPair::BadBlocksReadNotify() {
  if (front != nullptr && front->BadBlocksReadNotify()) return true;
  return fx != nullptr && fx->BadBlocksReadNotify();
}

void InnerPair::Delete() {
  if (fx != nullptr) fx->DeleteObj();
  fx = nullptr;
  if (front != nullptr) front->DeleteObj();
  front = nullptr;
}

void BlockOffsetHostApi::ExceptionRaise(std::uint32_t code, std::uint16_t line, const char* file,
                                        const char* message) {
  m_host->ExceptionRaise(code, line, file, message);
  // The host's raise never comes back; a call through the interface is not known to end.
  std::abort();
}

BadBlockMgr::BB_SCHEME_PARAMS ParamsOf(const BadBlockMgr& mgr) {
  BadBlockMgr::BB_SCHEME_PARAMS p{};
  p.dev_blocks = mgr.m_dev_blocks;
  p.img_blocks = mgr.m_img_blocks;
  p.pages_per_blk = mgr.m_pages_per_blk;
  p.blk_bad_max = mgr.m_blk_bad_max;
  p.page_size = mgr.m_page_size;
  p.spare_size = mgr.m_spare_sz;
  p.api_p = mgr.m_api_p;
  p.data_width = static_cast<std::uint8_t>(mgr.m_dev_width_bits);
  p.die_avail_start = mgr.m_die_avail_start;
  p.die_data_start = mgr.m_die_data_start;
  p.die_avail_end = mgr.m_die_avail_end;
  p.die_data_end = mgr.m_die_data_end;
  p.dev_size_max = mgr.m_dev_size_max;
  return p;
}

void MapPageTagWrite(unsigned char* const data[4], std::uint32_t spare_at) {
  for (int s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
    if (data[s] == nullptr) continue;
    for (std::uint32_t k = 0; k < sizeof kMapPageTag; ++k) data[s][spare_at + k] = kMapPageTag[k];
  }
}

}  // namespace composite
