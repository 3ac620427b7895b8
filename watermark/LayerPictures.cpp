#include "LayerPictures.h"

#include <QSet>
#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace {

std::int64_t Area(const QRect& r)
{
    return r.isEmpty() ? 0 : std::int64_t(r.width()) * r.height();
}

struct RectKey {
    int x, y, w, h;
    bool operator==(const RectKey& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
struct RectKeyHash {
    std::size_t operator()(const RectKey& k) const
    {
        std::uint64_t v = std::uint32_t(k.x);
        v = v * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.y);
        v = v * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.w);
        v = v * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.h);
        return std::size_t(v ^ (v >> 29));
    }
};

// The dots of a picture of that size that the object shows.
QRect ShownOf(const _LAYER_INFO& l, const QSize& size)
{
    return ShownPictureDots(l.rcPos) & QRect(QPoint(0, 0), size);
}

// True when the object shows dots of its picture that it does not hold.
bool Lacks(const _LAYER_INFO& l)
{
    const QRect shown = ShownOf(l, l.hBitmap->size);
    return !shown.isEmpty() && !l.hBitmap->rcKept.contains(shown);
}

bool IsPictureObject(const _LAYER_INFO& l)
{
    return l.nType == LAYER_BITMAP;
}

// The objects that pass a test, by the file they name; the files in the order they first come.
struct ObjectsByFile {
    template <class Test> ObjectsByFile(LayerList& layers, Test test)
    {
        for (auto& l : layers) {
            if (!test(*l))
                continue;
            std::vector<_LAYER_INFO*>& of = objects[l->strBitmapPath];
            if (of.empty())
                files.push_back(l->strBitmapPath);
            of.push_back(l.get());
        }
    }
    QHash<QString, std::vector<_LAYER_INFO*>> objects;
    std::vector<QString> files;
};

} // namespace

std::vector<std::size_t> GroupPictureParts(const std::vector<QRect>& shown, std::vector<QRect>& parts)
{
    parts.clear();
    if (shown.empty())
        return {};
    // Equal rectangles first: a picture used many times at one place is one part.
    std::unordered_map<RectKey, std::size_t, RectKeyHash> index;
    std::vector<QRect> distinct;
    std::vector<std::size_t> distinctOf(shown.size());
    index.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect& r = shown[i];
        const auto at = index.emplace(RectKey{r.x(), r.y(), r.width(), r.height()}, distinct.size());
        if (at.second)
            distinct.push_back(r);
        distinctOf[i] = at.first->second;
    }
    std::int64_t sum = 0;
    QRect bounds;
    for (const QRect& r : distinct) {
        sum += Area(r);
        bounds |= r;
    }
    std::vector<std::size_t> partOfDistinct(distinct.size(), 0);
    if (Area(bounds) <= sum) {
        parts.push_back(bounds);
    } else {
        std::vector<std::size_t> order(distinct.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const QRect& ra = distinct[a];
            const QRect& rb = distinct[b];
            return std::make_tuple(ra.top(), ra.left(), ra.bottom(), ra.right())
                 < std::make_tuple(rb.top(), rb.left(), rb.bottom(), rb.right());
        });
        for (std::size_t i : order) {
            const QRect& r = distinct[i];
            if (!parts.empty() && Area(parts.back() | r) <= Area(parts.back()) + Area(r))
                parts.back() |= r;
            else
                parts.push_back(r);
            partOfDistinct[i] = parts.size() - 1;
        }
    }
    std::vector<std::size_t> partOf(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        partOf[i] = partOfDistinct[distinctOf[i]];
    return partOf;
}

void CLayerPictures::Clear()
{
    m_failed.clear();
}

void CLayerPictures::Forget(const QString& strPath)
{
    m_failed.remove(strPath);
}

void CLayerPictures::Open(LayerList& layers)
{
    Clear();
    const ObjectsByFile byFile(layers, [](const _LAYER_INFO& l) { return IsPictureObject(l); });
    for (const QString& file : byFile.files)
        Read(file, byFile.objects.value(file));
}

bool CLayerPictures::Update(LayerList& layers)
{
    // Each file named once: its stamp now, and whether a read is due. Objects of one file
    // mostly follow each other, so the last file is tried before the index.
    struct Check {
        QString path;
        PictureStamp now;
        bool due = false;
    };
    std::vector<Check> checks;
    QHash<QString, std::size_t> index;
    std::size_t last = 0;
    for (const auto& l : layers) {
        if (!IsPictureObject(*l))
            continue;
        if (checks.empty() || checks[last].path != l->strBitmapPath) {
            const auto found = index.constFind(l->strBitmapPath);
            if (found != index.constEnd()) {
                last = *found;
            } else {
                last = checks.size();
                index.insert(l->strBitmapPath, last);
                checks.push_back({l->strBitmapPath, StampPictureFile(l->strBitmapPath)});
            }
        }
        Check& check = checks[last];
        if (!check.due && (!l->hBitmap || l->hBitmap->stamp != check.now || Lacks(*l)))
            check.due = true;
    }
    QSet<QString> due;
    for (const Check& c : checks) {
        const auto failed = m_failed.constFind(c.path);
        if (c.due && (failed == m_failed.constEnd() || *failed != c.now))
            due.insert(c.path);
    }
    if (due.isEmpty())
        return false;
    // Every object on those files takes its picture from the read.
    const ObjectsByFile byFile(layers, [&](const _LAYER_INFO& l) {
        return IsPictureObject(l) && due.contains(l.strBitmapPath);
    });
    bool read = false;
    for (const QString& file : byFile.files)
        read = Read(file, byFile.objects.value(file)) || read;
    return read;
}

bool CLayerPictures::Choose(LayerList& layers, _LAYER_INFO& probe, const QString& strPath, const _LAYER_INFO* except)
{
    const PictureStamp stamp = StampPictureFile(strPath); // before the read: see LoadPictureFile
    CxPictureFile file;
    if (!file.Load(strPath, CXIMAGE_FORMAT_BY_CONTENT))
        return false;
    _LAYER_INFO chosen = probe;
    chosen.hBitmap.reset();
    chosen.nType = LAYER_BITMAP;
    chosen.strBitmapPath = strPath;
    TakePictureSize(chosen.rcPos, file.Size());
    std::vector<_LAYER_INFO*> objects{&chosen};
    for (auto& l : layers) {
        if (l.get() != except && IsPictureObject(*l) && l->strBitmapPath == strPath)
            objects.push_back(l.get());
    }
    if (!Give(file, stamp, objects))
        return false;
    m_failed.remove(strPath);
    probe = std::move(chosen);
    return true;
}

bool CLayerPictures::Read(const QString& strPath, const std::vector<_LAYER_INFO*>& objects)
{
    const PictureStamp stamp = StampPictureFile(strPath); // before the read: see LoadPictureFile
    CxPictureFile file;
    if (!file.Load(strPath, CXIMAGE_FORMAT_BY_CONTENT) || !Give(file, stamp, objects)) {
        m_failed.insert(strPath, stamp);
        return false;
    }
    m_failed.remove(strPath);
    return true;
}

bool CLayerPictures::Give(const CxPictureFile& file, const PictureStamp& stamp, const std::vector<_LAYER_INFO*>& objects)
{
    const QSize size = file.Size();

    // What each object shows of the picture as it is now.
    std::vector<_LAYER_INFO*> showing;
    std::vector<_LAYER_INFO*> showingNone;
    std::vector<QRect> shown;
    showing.reserve(objects.size());
    shown.reserve(objects.size());
    for (_LAYER_INFO* l : objects) {
        const QRect r = ShownOf(*l, size);
        if (r.isEmpty()) {
            showingNone.push_back(l);
        } else {
            showing.push_back(l);
            shown.push_back(r);
        }
    }
    std::vector<QRect> parts;
    const std::vector<std::size_t> partOf = GroupPictureParts(shown, parts);
    std::vector<std::shared_ptr<const LayerPicture>> pictures(parts.size());

    // A part held whole by an object of it, or by the largest picture held, is not taken
    // again, when that was read from the file as it still is.
    auto ofThisRead = [&](const std::shared_ptr<const LayerPicture>& held) {
        return held && held->stamp == stamp && held->size == size;
    };
    std::shared_ptr<const LayerPicture> largest;
    for (const _LAYER_INFO* l : objects) {
        if (ofThisRead(l->hBitmap) && (!largest || Area(l->hBitmap->rcKept) > Area(largest->rcKept)))
            largest = l->hBitmap;
    }
    for (std::size_t i = 0; i < showing.size(); ++i) {
        const auto& held = showing[i]->hBitmap;
        std::shared_ptr<const LayerPicture>& picture = pictures[partOf[i]];
        if (!picture && ofThisRead(held) && held->rcKept.contains(parts[partOf[i]]))
            picture = held;
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!pictures[p] && largest && largest->rcKept.contains(parts[p]))
            pictures[p] = largest;
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (pictures[p])
            continue;
        auto picture = std::make_shared<LayerPicture>();
        picture->size = size;
        picture->stamp = stamp;
        picture->rcKept = parts[p];
        // Every part lies within the picture, so a null image means no memory for it.
        picture->dots = file.TakePart(parts[p]);
        if (picture->dots.isNull())
            return false;
        pictures[p] = std::move(picture);
    }
    for (std::size_t i = 0; i < showing.size(); ++i)
        showing[i]->hBitmap = pictures[partOf[i]];
    // Objects that show nothing of the picture know its size all the same, so that a later
    // move can tell what it needs.
    if (!showingNone.empty()) {
        auto none = std::make_shared<LayerPicture>();
        none->size = size;
        none->stamp = stamp;
        for (_LAYER_INFO* l : showingNone)
            l->hBitmap = none;
    }
    return true;
}
