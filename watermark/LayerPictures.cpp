#include "LayerPictures.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>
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

CLayerPictures::Stamp StampOf(const QString& path)
{
    CLayerPictures::Stamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

} // namespace

std::vector<std::size_t> GroupPictureParts(const std::vector<QRect>& shown, std::vector<QRect>& parts)
{
    parts.clear();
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
        Read(file, byFile.objects.value(file), true);
}

void CLayerPictures::Update(LayerList& layers)
{
    QSet<QString> wanted;
    for (const auto& l : layers) {
        if (IsPictureObject(*l) && l->hBitmap && Lacks(*l))
            wanted.insert(l->strBitmapPath);
    }
    if (wanted.isEmpty())
        return;
    for (auto it = wanted.begin(); it != wanted.end();) {
        const auto failed = m_failed.constFind(*it);
        if (failed != m_failed.constEnd() && *failed == StampOf(*it))
            it = wanted.erase(it);
        else
            ++it;
    }
    if (wanted.isEmpty())
        return;
    // Every object on those files takes part: what they show together decides the parts.
    const ObjectsByFile byFile(layers, [&](const _LAYER_INFO& l) {
        return IsPictureObject(l) && l.hBitmap && wanted.contains(l.strBitmapPath);
    });
    for (const QString& file : byFile.files)
        Read(file, byFile.objects.value(file), false);
}

void CLayerPictures::Read(const QString& strPath, const std::vector<_LAYER_INFO*>& objects, bool bOpening)
{
    CxPictureFile file;
    if (!file.Load(strPath, CXIMAGE_FORMAT_BY_CONTENT)) {
        if (bOpening) {
            for (_LAYER_INFO* l : objects)
                l->hBitmap.reset();
        } else {
            m_failed.insert(strPath, StampOf(strPath));
        }
        return;
    }
    m_failed.remove(strPath);
    const QSize size = file.Size();

    std::vector<_LAYER_INFO*> showing;
    std::vector<QRect> shown;
    showing.reserve(objects.size());
    shown.reserve(objects.size());
    for (_LAYER_INFO* l : objects) {
        const QRect r = ShownOf(*l, size);
        if (!r.isEmpty()) {
            showing.push_back(l);
            shown.push_back(r);
        }
    }
    std::vector<QRect> parts;
    const std::vector<std::size_t> partOf = GroupPictureParts(shown, parts);
    std::vector<std::shared_ptr<const LayerPicture>> pictures(parts.size());

    if (!bOpening) {
        // A part that an object of it holds whole already, or that the largest picture
        // held of this file holds, is not taken again.
        std::shared_ptr<const LayerPicture> largest;
        for (const _LAYER_INFO* l : objects) {
            const auto& held = l->hBitmap;
            if (held && held->size == size && (!largest || Area(held->rcKept) > Area(largest->rcKept)))
                largest = held;
        }
        for (std::size_t i = 0; i < showing.size(); ++i) {
            const auto& held = showing[i]->hBitmap;
            std::shared_ptr<const LayerPicture>& picture = pictures[partOf[i]];
            if (!picture && held && held->size == size && held->rcKept.contains(parts[partOf[i]]))
                picture = held;
        }
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (!pictures[p] && largest && largest->rcKept.contains(parts[p]))
                pictures[p] = largest;
        }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (pictures[p])
            continue;
        auto picture = std::make_shared<LayerPicture>();
        picture->size = size;
        picture->dots = file.TakePart(parts[p]);
        if (!picture->dots.isNull()) {
            picture->rcKept = parts[p];
        } else if (!bOpening) {
            // No memory for the dots: as a read that failed, the objects keep what they had.
            m_failed.insert(strPath, StampOf(strPath));
            return;
        }
        // Opening without memory for them: the part keeps none, and nothing of it is drawn.
        pictures[p] = std::move(picture);
    }
    for (std::size_t i = 0; i < showing.size(); ++i)
        showing[i]->hBitmap = pictures[partOf[i]];
    if (bOpening) {
        // Objects that show nothing of their picture know its size all the same, so that a
        // later move can tell what it needs.
        std::shared_ptr<const LayerPicture> none;
        for (_LAYER_INFO* l : objects) {
            if (!ShownOf(*l, size).isEmpty())
                continue;
            if (!none) {
                auto empty = std::make_shared<LayerPicture>();
                empty->size = size;
                none = std::move(empty);
            }
            l->hBitmap = none;
        }
    }
}
